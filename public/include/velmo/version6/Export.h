#pragma once

// Marks the library's public symbols; everything else stays hidden in a shared build.
#if defined(_WIN32)
#  define VELMO_VERSION6_API
#else
#  define VELMO_VERSION6_API __attribute__((visibility("default")))
#endif
