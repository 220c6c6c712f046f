#pragma once
// Turns a source file into rows of the URL list: the HTML scanner for pages, bookmark files and
// the program's own report, and the reader of WWWC item lists (".WLS").
#include <functional>
#include <string>

// Announces the work in the status line, holds back the list's repainting, hands the file to
// the reader its extension calls for and reports the number of rows. Errors of reading the
// file continue to the caller.
void FindURLs(const std::string& FileName);

// The HTML scanner: every anchor whose HREF begins with "http://" (any case) becomes a row,
// with its title and, from a report, its size and date.
void FindURLsInHTML(const std::string& FileName);

// The WWWC item list reader.
void FindURLsInWLS(const std::string& FileName);

// Comment removal as the scanner does it: again and again, the first "<!--" through the
// first "-->" is deleted, until one is missing or the "-->" comes first. Done in one pass;
// pump runs once per round (the scanner lets pending window messages run there).
void RemoveHTMLComments(std::string& text, const std::function<void()>& pump = {});
