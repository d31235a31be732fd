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
# A cross build passes its toolchain on, and runs the consumers under its emulator.
if(TOOLCHAIN_FILE)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()

if(MODE STREQUAL "installed")
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  run(${configure} -DCMAKE_PREFIX_PATH=${prefix})
elseif(MODE STREQUAL "subdirectory")
  # As a parent without GoogleTest: any find_package(GTest) fails the configure.
  run(${configure} -DVERSION6_SOURCE_DIR=${SOURCE_DIR} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
else()
  message(FATAL_ERROR "RunConsumer.cmake: unknown MODE ${MODE}")
endif()
run(${CMAKE_COMMAND} --build ${consumer_build} -j 4)
# A shared library is found next to the consumer (subdirectory) or in the prefix (installed).
# Windows looks for DLLs beside the program: an installed DLL is copied there, as an application
# ships it.
set(ENV{LD_LIBRARY_PATH} "${prefix}/${INSTALL_LIBDIR}:$ENV{LD_LIBRARY_PATH}")
file(GLOB installed_dlls ${prefix}/bin/*.dll)
if(installed_dlls)
  file(COPY ${installed_dlls} DESTINATION ${consumer_build})
  file(COPY ${installed_dlls} DESTINATION ${WORK_DIR})
endif()
run(${EMULATOR} ${consumer_build}/consumer_cpp${EXE_SUFFIX} ${SAMPLE_DIR})
run(${EMULATOR} ${consumer_build}/consumer_c${EXE_SUFFIX} ${SAMPLE_DIR})

# The installed command knows the project's version and converts the sample; its manual page
# lies where man finds it.
if(MODE STREQUAL "installed" AND INSTALLED_COMMAND)
  run(${CMAKE_COMMAND} -E compare_files ${prefix}/${INSTALL_MANDIR}/man1/v6conv.1 ${SOURCE_DIR}/docs/v6conv.1)
  execute_process(COMMAND ${prefix}/bin/v6conv --version OUTPUT_VARIABLE version_line RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT version_line STREQUAL "v6conv ${VERSION}\n")
    message(FATAL_ERROR "v6conv --version gave status ${result} and '${version_line}', not version ${VERSION}")
  endif()
  run(${prefix}/bin/v6conv --v6 ${SAMPLE_DIR} --lang de --codepage 850 ${SOURCE_DIR}/samples/data/kunden_de.dat
      -o ${WORK_DIR}/kunden.txt)
  run(${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/kunden.txt ${SOURCE_DIR}/samples/data/kunden_de.expected.utf8)
endif()

# pkg-config: the consumers compiled and linked with nothing but what version6.pc says, as the
# README shows: C with and without --static, C++ with -std=c++20.
if(MODE STREQUAL "installed" AND PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${INSTALL_LIBDIR}/pkgconfig)
  separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS} ${LINKER_FLAGS}")
  separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS} ${LINKER_FLAGS}")
  if(installed_dlls AND LINKER_FLAGS MATCHES "-static")
    # A DLL comes with an import library, which the linker takes only outside -static (the cross
    # build's runtimes stay static).
    set(link_dll_begin -Wl,-Bdynamic)
    set(link_dll_end -Wl,-Bstatic)
  endif()
  if(C_FLAGS MATCHES "-fsanitize")
    # The C driver leaves out the sanitizers' C++ parts, which the C++ library needs.
    list(APPEND c_flags -fsanitize-link-c++-runtime)
  endif()
  foreach(consumer c c_static cpp)
    set(pc_options --cflags --libs)
    if(consumer STREQUAL "c_static")
      list(APPEND pc_options --static)
    endif()
    execute_process(COMMAND ${PKG_CONFIG} ${pc_options} version6
                    OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "pkg-config does not find version6.pc in $ENV{PKG_CONFIG_PATH}")
    endif()
    separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
    set(program ${WORK_DIR}/consumer_pkgconfig_${consumer}${EXE_SUFFIX})
    if(consumer STREQUAL "cpp")
      run(${CXX_COMPILER} -std=c++20 ${cxx_flags} ${SOURCE_DIR}/tests/consumer/project/main.cpp ${link_dll_begin} ${pc_flags} ${link_dll_end}
          -o ${program})
    else()
      run(${C_COMPILER} ${c_flags} ${SOURCE_DIR}/tests/consumer/project/main.c ${link_dll_begin} ${pc_flags} ${link_dll_end}
          -o ${program})
    endif()
    run(${EMULATOR} ${program} ${SAMPLE_DIR})
  endforeach()
endif()

file(REMOVE_RECURSE ${WORK_DIR})
