// Which sanitizer a build runs under: GCC says so with a macro, clang with __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VEXLOR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXLOR_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define VEXLOR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VEXLOR_THREAD_SANITIZER 1
#endif
#endif
