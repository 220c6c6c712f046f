#pragma once
// Program text is bytes. On screen, bytes are decoded for display only: as UTF-8 when they
// are valid UTF-8, otherwise as CP932 (Shift_JIS).
#include <QString>
#include <string>
#include <string_view>

bool IsValidUtf8(std::string_view bytes);
QString DecodeForDisplay(std::string_view bytes);
// CP932 bytes of a text; characters without a CP932 form become '?'.
std::string EncodeCP932(const QString& text);
QString DecodeCP932(std::string_view bytes);
