#pragma once
// Per-user protection of a secret: authenticated encryption (libsodium secretbox) under a random
// key that lives in a file only its owner can read, "<config home>/dataprotection/secretbox.key"
// (config home: $XDG_CONFIG_HOME, else ~/.config). The protected text is the prefix below and
// the Base64 form of nonce and box, so that it fits one line of a text file and a loader can
// tell it from a plain value.
#include <optional>
#include <string>
#include <string_view>

constexpr std::string_view ProtectedPrefix = "{secretbox}";

// True when text has the protected form's prefix.
bool IsProtectedText(std::string_view text);

// The protected text of a secret; makes the user's key on first use. Throws Exception when the
// key cannot be made or read.
std::string ProtectText(std::string_view plain);

// The secret of a protected text; nothing when it cannot be opened (no key, another user's
// key, a damaged text) or is not in the protected form.
std::optional<std::string> UnprotectText(std::string_view text);

// The key file's path for the current environment.
std::string DataProtectionKeyFile();
