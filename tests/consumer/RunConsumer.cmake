# Builds and runs the consumer project against this build of version6, in one of two ways:
#   MODE=installed     installs the build into a fresh prefix, then find_package and pkg-config
#   MODE=subdirectory  add_subdirectory of the source tree
# Run with cmake -P; the variables below are passed with -D.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ScriptSupport.cmake)
require_variables(RunConsumer.cmake MODE WORK_DIR SOURCE_DIR BUILD_DIR SAMPLE_DIR GENERATOR INSTALL_LIBDIR)

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(consumer_build ${WORK_DIR}/build)
set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer/project -B ${consumer_build} -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    "-DCMAKE_SHARED_LINKER_FLAGS=${LINKER_FLAGS}" -DBUILD_SHARED_LIBS=${SHARED})

if(MODE STREQUAL "installed")
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  run(${configure} -DCMAKE_PREFIX_PATH=${prefix})
elseif(MODE STREQUAL "subdirectory")
  run(${configure} -DVERSION6_SOURCE_DIR=${SOURCE_DIR})
else()
  message(FATAL_ERROR "RunConsumer.cmake: unknown MODE ${MODE}")
endif()
run(${CMAKE_COMMAND} --build ${consumer_build} -j 4)
# A shared library is found next to the consumer (subdirectory) or in the prefix (installed).
set(ENV{LD_LIBRARY_PATH} "${prefix}/${INSTALL_LIBDIR}:$ENV{LD_LIBRARY_PATH}")
run(${consumer_build}/consumer_cpp ${SAMPLE_DIR})
run(${consumer_build}/consumer_c ${SAMPLE_DIR})

# pkg-config: the C consumer compiled and linked with nothing but what version6.pc says.
if(MODE STREQUAL "installed" AND PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${INSTALL_LIBDIR}/pkgconfig)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs --static version6
                  OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "pkg-config does not find version6.pc in $ENV{PKG_CONFIG_PATH}")
  endif()
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS} ${LINKER_FLAGS}")
  if(C_FLAGS MATCHES "-fsanitize")
    # The C driver leaves out the sanitizers' C++ parts, which the C++ library needs.
    list(APPEND c_flags -fsanitize-link-c++-runtime)
  endif()
  run(${C_COMPILER} ${c_flags} ${SOURCE_DIR}/tests/consumer/project/main.c ${pc_flags} -o ${WORK_DIR}/consumer_pkgconfig)
  run(${WORK_DIR}/consumer_pkgconfig ${SAMPLE_DIR})
endif()

file(REMOVE_RECURSE ${WORK_DIR})
