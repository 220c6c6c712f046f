#pragma once
// Starting programs from a command line, as WinExec does: the line is split into arguments by
// the Windows rules and the program is started directly, never through a shell.
#include <string>
#include <vector>

// Show commands. There is no show state to hand to a program here; they are accepted and ignored.
enum : unsigned { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5, SW_SHOWMINNOACTIVE = 7 };

// Splits a command line into arguments: blanks and tabs separate them; a double quote begins or
// ends a quoted part in which blanks belong to the argument; inside a quoted part two double
// quotes stand for one; 2n backslashes before a double quote give n backslashes and the quote
// keeps its meaning, 2n+1 give n backslashes and a literal quote; other backslashes are literal.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The text that SplitCommandLine reads back as exactly this one argument. It is quoted when it
// is empty, holds a blank, tab or double quote, or when alwaysQuote is set; a double quote inside
// is written as two.
std::string QuoteArgument(const std::string& argument, bool alwaysQuote = false);

// An argument that begins with "-" is given as "./-..." so that the started program reads it as
// a relative file name, never as an option. Other arguments are returned unchanged.
std::string NotAnOption(const std::string& argument);

// Starts argv[0] (searched in PATH when it holds no "/") with these arguments, in a session of
// its own; the child is reaped when it ends. 0 when started, else the errno of the failure.
int SpawnProgram(const std::vector<std::string>& argv);

// Splits the command line and starts its program. 33 when started (values of 32 and above mean
// success), otherwise a small error code: 2 file not found (also for an empty line), 3 path not
// found, 5 access denied, 11 bad format, 0 out of resources.
unsigned WinExec(const char* commandLine, unsigned showCommand);

// Whether the program (a path, or a bare name searched in PATH) is the file this process runs.
bool IsThisProgram(const std::string& program);
