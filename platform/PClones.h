// A function compiled in several versions for the processor's vector units,
// one picked at load (GCC's target_clones). Under ThreadSanitizer the
// resolver that picks it is instrumented, yet runs while the program is
// still being relocated, before the sanitizer is set up: the binaries
// crashed at load. A thread-sanitized build keeps each plain version.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define CLONES_PClones(...)
#else
#define CLONES_PClones(...) __attribute__((target_clones(__VA_ARGS__)))
#endif
