# Installs the library so that other builds can take it in:
#   find_package(Version6 CONFIG REQUIRED)  ->  Velmo::version6
#   pkg-config --cflags --libs version6
# Included by a top-level build, or by a parent build that sets VERSION6_INSTALL=ON.
option(VERSION6_INSTALL "Generate the install rules for the version6 library" ${VERSION6_TOP_LEVEL})
if(NOT VERSION6_INSTALL)
  return()
endif()

include(CMakePackageConfigHelpers)
set(VERSION6_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Version6)

install(TARGETS version6 EXPORT Version6Targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/public/include/velmo DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT Version6Targets NAMESPACE Velmo:: DESTINATION ${VERSION6_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/Version6Config.cmake.in
  ${PROJECT_BINARY_DIR}/Version6Config.cmake
  INSTALL_DESTINATION ${VERSION6_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/Version6ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/Version6Config.cmake ${PROJECT_BINARY_DIR}/Version6ConfigVersion.cmake
  DESTINATION ${VERSION6_CMAKE_DIR})

# pkg-config: a static library needs the C++ runtime named for C callers that link with cc, with
# or without --static (a C++ driver links it anyway).
get_target_property(VERSION6_LIBRARY_TYPE version6 TYPE)
if(VERSION6_LIBRARY_TYPE STREQUAL "STATIC_LIBRARY")
  set(VERSION6_PC_CXX_RUNTIME " -lstdc++")
else()
  set(VERSION6_PC_CXX_RUNTIME "")
endif()
# The prefix is found from the .pc file's own place, so the installed tree can be moved.
file(RELATIVE_PATH VERSION6_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version6.pc.in ${PROJECT_BINARY_DIR}/version6.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/version6.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
