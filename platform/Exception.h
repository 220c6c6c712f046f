#pragma once
// The base of the program's errors: a message in the locale's encoding (UTF-8).
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};
