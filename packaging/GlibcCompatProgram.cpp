// What a program (the released v6conv) needs beyond GlibcCompat.cpp to run on glibc 2.28: its
// start file and thread calls were built against the build machine's glibc, which gave them new
// symbol versions. Each call goes to the first version of the same function, which older
// systems have (the thread functions in libpthread.so.0, which the link loads) and newer ones
// keep.
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>

#include "GlibcCompat.h"

namespace {
using MainFunction = int (*)(int, char**, char**);
using Function = void (*)();
using ArrayInitFunction = void (*)(int, char**, char**);
}  // namespace

extern "C" {

int version6_libc_start_main_base(MainFunction main, int argc, char** argv, Function init, Function fini,
                                  Function loader_fini, void* stack_end);
VERSION6_GLIBC_BASE_SYMBOL(version6_libc_start_main_base, __libc_start_main);
int version6_pthread_create_base(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
VERSION6_GLIBC_BASE_SYMBOL(version6_pthread_create_base, pthread_create);
int version6_pthread_join_base(pthread_t, void**);
VERSION6_GLIBC_BASE_SYMBOL(version6_pthread_join_base, pthread_join);
int version6_pthread_detach_base(pthread_t);
VERSION6_GLIBC_BASE_SYMBOL(version6_pthread_detach_base, pthread_detach);
int version6_pthread_key_create_base(pthread_key_t*, void (*)(void*));
VERSION6_GLIBC_BASE_SYMBOL(version6_pthread_key_create_base, pthread_key_create);
int version6_pthread_key_delete_base(pthread_key_t);
VERSION6_GLIBC_BASE_SYMBOL(version6_pthread_key_delete_base, pthread_key_delete);
void* version6_pthread_getspecific_base(pthread_key_t);
VERSION6_GLIBC_BASE_SYMBOL(version6_pthread_getspecific_base, pthread_getspecific);
int version6_pthread_setspecific_base(pthread_key_t, const void*);
VERSION6_GLIBC_BASE_SYMBOL(version6_pthread_setspecific_base, pthread_setspecific);
int version6_pthread_sigmask_base(int, const sigset_t*, sigset_t*);
VERSION6_GLIBC_BASE_SYMBOL(version6_pthread_sigmask_base, pthread_sigmask);

// The program's own initialisers, which the linker brackets (and crti.o's _init).
extern ArrayInitFunction __init_array_start[];
extern ArrayInitFunction __init_array_end[];
void _init();

// What glibc before 2.34 took from the program's start file: running its initialisers. The start
// file of glibc 2.34 passes no such function, as the new __libc_start_main finds them itself;
// the first version runs the one given, on old systems and new alike.
static void version6_run_initializers(int argc, char** argv, char** environment) {
  _init();
  for (ArrayInitFunction* initializer = __init_array_start; initializer != __init_array_end; ++initializer) {
    (*initializer)(argc, argv, environment);
  }
}

int __wrap___libc_start_main(MainFunction main, int argc, char** argv, Function init, Function fini,
                             Function loader_fini, void* stack_end) {
  if (init == nullptr) {
    init = reinterpret_cast<Function>(&version6_run_initializers);
  }
  return version6_libc_start_main_base(main, argc, argv, init, fini, loader_fini, stack_end);
}

int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
  return version6_pthread_create_base(thread, attributes, start, argument);
}
int __wrap_pthread_join(pthread_t thread, void** result) { return version6_pthread_join_base(thread, result); }
int __wrap_pthread_detach(pthread_t thread) { return version6_pthread_detach_base(thread); }
int __wrap_pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  return version6_pthread_key_create_base(key, destructor);
}
int __wrap_pthread_key_delete(pthread_key_t key) { return version6_pthread_key_delete_base(key); }
void* __wrap_pthread_getspecific(pthread_key_t key) { return version6_pthread_getspecific_base(key); }
int __wrap_pthread_setspecific(pthread_key_t key, const void* value) {
  return version6_pthread_setspecific_base(key, value);
}
int __wrap_pthread_sigmask(int how, const sigset_t* set, sigset_t* old) {
  return version6_pthread_sigmask_base(how, set, old);
}

int __wrap_fstat(int fd, struct stat* out) { return version6_stat_through_statx(fd, "", AT_EMPTY_PATH, out); }
int __wrap_fstatat(int directory, const char* path, struct stat* out, int flags) {
  return version6_stat_through_statx(directory, path, flags, out);
}

}  // extern "C"
