#pragma once
// The base of the program's errors: a message in the locale's encoding (UTF-8).
#include <cstring>
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A file that could not be opened, created, read or written; the message is the system's text
// for the error (errno).
class EInOutError : public Exception {
public:
    EInOutError(int errorCode, const std::string& message) : Exception(message), ErrorCode(errorCode) {}
    explicit EInOutError(int errorCode) : Exception(std::strerror(errorCode)), ErrorCode(errorCode) {}
    int ErrorCode;
};
