#pragma once
// String helpers on byte strings.
#include <string>

// Result := Source with every occurrence of FindText (left to right, without overlap, byte for
// byte) replaced by ReplaceText. Text put in by a replacement is never searched again. An empty
// FindText leaves the text unchanged. Result may be the same object as Source.
void ReplaceAll(const std::string& Source, const std::string& FindText, const std::string& ReplaceText,
                std::string& Result);
