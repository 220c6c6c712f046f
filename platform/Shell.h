#pragma once
// The desktop shell: which program opens a document, the "open" action, and the read-only
// HKEY_CLASSES_ROOT entries for documents. All of it comes from the freedesktop file
// associations (through GIO), so the three always agree with each other.
#include <cstdint>
#include <string>
#include <vector>

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

// Shell error codes (results of 32 and below are errors).
enum : int { SE_ERR_FNF = 2, SE_ERR_PNF = 3, SE_ERR_ACCESSDENIED = 5, SE_ERR_NOASSOC = 31 };

// The full path of the default program for the document's content type, into result (MAX_PATH
// bytes, zero-terminated). file is taken relative to directory (when given and file is not
// absolute). Returns a value above 32 on success, SE_ERR_FNF when the document does not exist,
// SE_ERR_NOASSOC when no program is associated; result is then empty.
intptr_t FindExecutableA(const char* file, const char* directory, char* result);

// operation "open" (or null) on a URL or a local file: launches the default handler. Returns a
// value above 32 on success, SE_ERR_FNF when a local file (also a file: URL) does not exist,
// SE_ERR_NOASSOC when nothing handles it, SE_ERR_ACCESSDENIED when the launch fails. The owner
// window, parameters and show command have no meaning here and are ignored.
intptr_t ShellExecuteA(void* owner, const char* operation, const char* file, const char* parameters,
                       const char* directory, int showCommand);

// Reads the default value of a key below HKEY_CLASSES_ROOT (names compared without case):
//   ".ext"                        the extension's content type, e.g. ".htm" -> "text/html";
//   "<type>\shell\open\command"   the default program's command line for the content type,
//                                 its field code (%u %U %f %F) written as "%1".
// data receives at most *size bytes including the terminating zero; *size becomes the bytes
// stored, the zero included. False when the key or its value is missing or does not fit.
bool QueryClassesRootDefault(const char* subKey, char* data, unsigned long* size);

// The whole command of the browser whose program is `program` (a full path, as FindExecutableA
// gives it): the desktop's default application for HTML documents or for http URLs whose
// program that is. Its Exec line is split into arguments by the desktop-entry rules; the first
// document field code (%u %U %f %F) becomes `document` as one argument, "%%" a "%", "%c" the
// application's name, the other field codes are dropped; with no document code the document is
// added as the last argument. Empty when no such application is found.
std::vector<std::string> BrowserCommandFor(const std::string& program, const std::string& document);

// The full path of the program that ShellExecuteA "open" would start for the URL or local file
// (file relative to directory when given); empty when it would start none.
std::string ShellProgramFor(const char* file, const char* directory);
