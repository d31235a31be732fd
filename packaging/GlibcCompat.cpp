// Lets a shipped binary (the .NET package's libversion6.so, the released v6conv) run on glibc
// 2.28 and later although the build machine's glibc is newer. The C++ runtime is linked in
// statically, and its objects were built against the build machine's glibc: they call a few functions that glibc added after 2.28. The
// link redirects those calls (ld --wrap=NAME turns a call of NAME into one of __wrap_NAME) to
// the definitions below, which do the same with what glibc 2.28 already had.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "GlibcCompat.h"

// The stat functions fill struct stat64 through struct stat, which has its layout on 64-bit Linux.
static_assert(sizeof(struct stat) == sizeof(struct stat64));

// stat, lstat, fstat and fstat64 became functions of their own in glibc 2.33; statx is in glibc
// 2.28 (which falls back to the older system calls on kernels before 4.11).
int version6_stat_through_statx(int directory, const char* path, int flags, struct stat* out) {
  struct statx info;
  if (statx(directory, path, flags, STATX_BASIC_STATS, &info) != 0) {
    return -1;
  }
  *out = {};
  out->st_dev = makedev(info.stx_dev_major, info.stx_dev_minor);
  out->st_ino = info.stx_ino;
  out->st_mode = info.stx_mode;
  out->st_nlink = info.stx_nlink;
  out->st_uid = info.stx_uid;
  out->st_gid = info.stx_gid;
  out->st_rdev = makedev(info.stx_rdev_major, info.stx_rdev_minor);
  out->st_size = static_cast<off_t>(info.stx_size);
  out->st_blksize = static_cast<blksize_t>(info.stx_blksize);
  out->st_blocks = static_cast<blkcnt_t>(info.stx_blocks);
  out->st_atim = {info.stx_atime.tv_sec, info.stx_atime.tv_nsec};
  out->st_mtim = {info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec};
  out->st_ctim = {info.stx_ctime.tv_sec, info.stx_ctime.tv_nsec};
  return 0;
}

// pthread_once moved from libpthread into libc in glibc 2.34 under a new version; its first
// version, which the library reaches through libpthread.so.0 on older systems, is the same
// function.
extern "C" int version6_pthread_once_base(pthread_once_t* once, void (*init)());
VERSION6_GLIBC_BASE_SYMBOL(version6_pthread_once_base, pthread_once);

extern "C" {

// Tells the C++ runtime whether the process has a single thread, so that it may skip atomic
// operations (glibc 2.32). Never claiming so keeps them always: correct, and barely slower.
char __wrap___libc_single_threaded = 0;

int __wrap_stat(const char* path, struct stat* out) {
  return version6_stat_through_statx(AT_FDCWD, path, 0, out);
}

int __wrap_lstat(const char* path, struct stat* out) {
  return version6_stat_through_statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, out);
}

int __wrap_fstat64(int fd, struct stat64* out) {
  return version6_stat_through_statx(fd, "", AT_EMPTY_PATH, reinterpret_cast<struct stat*>(out));
}

int __wrap_pthread_once(pthread_once_t* once, void (*init)()) {
  return version6_pthread_once_base(once, init);
}

// glibc 2.36, called by std::random_device, which comes along with the C++ runtime's string
// code (one object file) but which the library never uses. The same random bits from getrandom
// (glibc 2.25); like arc4random it cannot fail, and aborts where the kernel gives none.
std::uint32_t __wrap_arc4random() {
  std::uint32_t value;
  for (;;) {
    ssize_t got = getrandom(&value, sizeof value, 0);
    if (got == static_cast<ssize_t>(sizeof value)) {
      return value;
    }
    if (got < 0 && errno != EINTR) {
      std::abort();
    }
  }
}

}  // extern "C"
