#pragma once

// Marks the library's public symbols; everything else stays hidden in a shared build.
// On Windows a DLL exports exactly what is marked, and its users import it: the library's own
// sources are compiled with VELMO_VERSION6_BUILDING, programs using the DLL with VELMO_VERSION6_DLL
// (the CMake target Velmo::version6 passes it on when it is shared); a static library needs
// neither.
#if defined(_WIN32)
#  if defined(VELMO_VERSION6_BUILDING)
#    define VELMO_VERSION6_API __declspec(dllexport)
#  elif defined(VELMO_VERSION6_DLL)
#    define VELMO_VERSION6_API __declspec(dllimport)
#  else
#    define VELMO_VERSION6_API
#  endif
#else
#  define VELMO_VERSION6_API __attribute__((visibility("default")))
#endif
