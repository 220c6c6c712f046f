#include "MyStr.h"

void ReplaceAll(const std::string& Source, const std::string& FindText, const std::string& ReplaceText,
                std::string& Result) {
    if (FindText.empty()) {
        Result = Source;
        return;
    }
    std::string out;
    if (FindText.size() == ReplaceText.size()) {
        // Same length: overwrite in place on a private copy.
        out = Source;
        for (size_t pos = out.find(FindText); pos != std::string::npos;
             pos = out.find(FindText, pos + ReplaceText.size()))
            out.replace(pos, ReplaceText.size(), ReplaceText);
    } else {
        // Otherwise build the result in one pass; the search goes on after each match in the
        // source, so replacements are never searched.
        size_t start = 0;
        for (size_t pos = Source.find(FindText); pos != std::string::npos; pos = Source.find(FindText, start)) {
            out.append(Source, start, pos - start);
            out += ReplaceText;
            start = pos + FindText.size();
        }
        out.append(Source, start, std::string::npos);
    }
    Result = std::move(out);
}
