# Links shipped binaries so that they run on glibc 2.28 and later (Debian 10, Ubuntu 20.04, RHEL 8)
# although the build machine's glibc and C++ runtime are newer.
#   version6_keep_glibc_floor(TARGET RESULT)  sets RESULT to ON where the toolchain allows it
#                                             (GCC, 64-bit x86 or ARM Linux), else to OFF
# DotNetNative.GlibcFloor and V6conv.GlibcFloor (tests/glibc_floor/CheckSymbolVersions.cmake)
# check the outcome.
set(VERSION6_GLIBC_FLOOR 2.28)

function(version6_keep_glibc_floor target result)
  if(NOT (CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
          AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|aarch64)$"))
    set(${result} OFF PARENT_SCOPE)
    return()
  endif()
  # The C++ runtime is linked in: older systems' libstdc++ lacks C++20. Its objects call a few
  # glibc functions newer than the floor, which GlibcCompat.cpp provides from older ones.
  # libgcc's unwinder is taken from the system's libgcc_s.so.1 (on every glibc system), as its
  # static copy needs glibc 2.35's _dl_find_object. pthread_once in its first version lives in
  # libpthread.so.0 before glibc 2.34, which is therefore loaded too (an empty stub since).
  # A newer build machine's C++ runtime may call further ones: the GlibcFloor tests name them.
  set(newer_glibc_symbols __libc_single_threaded arc4random fstat64 lstat pthread_once stat)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/GlibcCompat.cpp)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    # A program's start file and thread calls too (GlibcCompatProgram.cpp).
    list(APPEND newer_glibc_symbols __libc_start_main fstat fstatat pthread_create pthread_detach pthread_getspecific
         pthread_join pthread_key_create pthread_key_delete pthread_setspecific pthread_sigmask)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/GlibcCompatProgram.cpp)
  endif()
  list(TRANSFORM newer_glibc_symbols PREPEND "LINKER:--wrap=" OUTPUT_VARIABLE wrap_options)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden)
  target_link_options(${target} PRIVATE -static-libstdc++ ${wrap_options})
  target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed -l:libpthread.so.0 -Wl,--pop-state)
  set(${result} ON PARENT_SCOPE)
endfunction()
