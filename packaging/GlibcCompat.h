// What GlibcCompat.cpp and GlibcCompatProgram.cpp share: the first glibc symbol version of the
// architecture, under which functions that later moved (from libpthread into libc) or changed
// keep their first form, and the statx-based stat.
#pragma once

#include <sys/stat.h>

#if defined(__x86_64__)
#define VERSION6_GLIBC_BASE_VERSION "GLIBC_2.2.5"
#elif defined(__aarch64__)
#define VERSION6_GLIBC_BASE_VERSION "GLIBC_2.17"
#else
#error "the glibc symbol versions of this architecture are not known here"
#endif

// Binds the declared function ALIAS to glibc's NAME in its first version.
#define VERSION6_GLIBC_BASE_SYMBOL(alias, name) \
  __asm__(".symver " #alias ", " #name "@" VERSION6_GLIBC_BASE_VERSION)

// stat through statx (glibc 2.28): DIRECTORY and FLAGS as statx takes them.
int version6_stat_through_statx(int directory, const char* path, int flags, struct stat* out);
