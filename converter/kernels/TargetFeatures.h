#pragma once

// Compiles the functions defined between VERSION6_BEGIN_TARGET("features") and
// VERSION6_END_TARGET() for those instruction set extensions (GCC's and Clang's target names),
// whatever flags the file is built with. A kernel file thus holds its instructions itself, and
// builds for any target (cross compilers, -m32, several architectures in one compiler run) need
// no per-file flags. Include the headers before VERSION6_BEGIN_TARGET, so that their inline code
// stays built for the baseline and cannot be shared with callers on CPUs without the extensions.
#define VERSION6_PRAGMA(...) _Pragma(#__VA_ARGS__)

#if defined(__clang__)
#  define VERSION6_BEGIN_TARGET(features) \
    VERSION6_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#  define VERSION6_END_TARGET() VERSION6_PRAGMA(clang attribute pop)
#elif defined(__GNUC__)
#  define VERSION6_BEGIN_TARGET(features) VERSION6_PRAGMA(GCC push_options) VERSION6_PRAGMA(GCC target(features))
#  define VERSION6_END_TARGET() VERSION6_PRAGMA(GCC pop_options)
#endif
