#pragma once
// Whether this build runs under AddressSanitizer, which reports a failed huge allocation as an
// error instead of letting it fail with std::bad_alloc; tests of that path skip themselves.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool AddressSanitizerOn = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool AddressSanitizerOn = true;
#else
inline constexpr bool AddressSanitizerOn = false;
#endif
#else
inline constexpr bool AddressSanitizerOn = false;
#endif
