#pragma once

// The C++ headers need C++20 (std::span among others); say so plainly rather than
// with errors from deep inside them. C callers use version6.h, which has no such need.
#if defined(_MSVC_LANG)
#  define VELMO_VERSION6_CPLUSPLUS _MSVC_LANG
#else
#  define VELMO_VERSION6_CPLUSPLUS __cplusplus
#endif
#if VELMO_VERSION6_CPLUSPLUS < 202002L
#  error "The version6 C++ headers need C++20: compile with -std=c++20 (or /std:c++20), or use the C interface <velmo/version6/version6.h>."
#endif
#undef VELMO_VERSION6_CPLUSPLUS
