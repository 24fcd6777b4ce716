// Whether this build runs under a sanitizer (AddressSanitizer,
// ThreadSanitizer or MemorySanitizer; GCC and clang say it differently).
// Where the program steps around the usual ways of the C library (a library
// loaded with its own symbols first, an end without teardown), a sanitized
// build keeps the usual ways: the sanitizer's replacements must serve every
// library, and its leak check runs at the ordinary end.
#pragma once

namespace nimb {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

} // namespace nimb
