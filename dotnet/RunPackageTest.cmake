# Packs Velmo.Version6 from the solution's build, checks what the package holds, and builds and
# runs the consumer against the package from a local folder on the bundled sample.
# Run with cmake -P; the variables below are passed with -D, and NATIVE_WIN_X64 and
# NATIVE_LINUX_ARM64, when not empty, name the other platforms' libraries the package must carry.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ScriptSupport.cmake)
require_variables(RunPackageTest.cmake DOTNET SOURCE_DIR WORK_DIR ARTIFACTS VERSION NATIVE SAMPLES)

file(REMOVE_RECURSE ${WORK_DIR})
set(feed ${WORK_DIR}/feed)
set(expected_natives runtimes/linux-x64/native/libversion6.so)
set(other_natives "")
if(NATIVE_WIN_X64)
  list(APPEND other_natives -p:Version6NativeWinX64=${NATIVE_WIN_X64})
  list(APPEND expected_natives runtimes/win-x64/native/version6.dll)
endif()
if(NATIVE_LINUX_ARM64)
  list(APPEND other_natives -p:Version6NativeLinuxArm64=${NATIVE_LINUX_ARM64})
  list(APPEND expected_natives runtimes/linux-arm64/native/libversion6.so)
endif()
run(${DOTNET} pack ${SOURCE_DIR}/src/Velmo.Version6 -c Release --no-build --artifacts-path ${ARTIFACTS}
    -p:Version=${VERSION} -p:Version6NativeLinuxX64=${NATIVE} ${other_natives} -o ${feed} -nologo -v:q)

set(package ${feed}/Velmo.Version6.${VERSION}.nupkg)
if(NOT EXISTS ${package})
  message(FATAL_ERROR "dotnet pack made no ${package}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${package} OUTPUT_VARIABLE entries RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot list ${package}")
endif()
foreach(entry
    lib/net10.0/Velmo.Version6.dll
    lib/net10.0/Velmo.Version6.xml
    ${expected_natives}
    README.md)
  string(FIND "${entries}" "${entry}" position)
  if(position EQUAL -1)
    message(FATAL_ERROR "${package} lacks ${entry}; it holds:\n${entries}")
  endif()
endforeach()

# The consumer restores from the local folder alone, into a package folder of its own: the user's
# package cache keys packages by version and could hold an earlier build of this one.
set(consumer_artifacts ${WORK_DIR}/consumer)
run(${DOTNET} build ${SOURCE_DIR}/consumer/Velmo.Version6.Consumer -c Release --source ${feed}
    --artifacts-path ${consumer_artifacts} -p:RestorePackagesPath=${WORK_DIR}/packages
    -p:Version6PackageVersion=${VERSION} -nologo -v:q)
set(consumer_bin ${consumer_artifacts}/bin/Velmo.Version6.Consumer/release)
# The native library comes from the package's runtimes/ folder, not from the build tree.
if(NOT EXISTS ${consumer_bin}/runtimes/linux-x64/native/libversion6.so OR EXISTS ${consumer_bin}/libversion6.so)
  message(FATAL_ERROR "the consumer does not take libversion6.so from the package's runtimes/linux-x64/native/")
endif()

execute_process(
  COMMAND ${DOTNET} ${consumer_bin}/Velmo.Version6.Consumer.dll ${SAMPLES}/V6 de 850 ${SAMPLES}/data/kunden_de.dat
  OUTPUT_FILE ${WORK_DIR}/kunden_de.utf8 RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the consumer failed (${result})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/kunden_de.utf8 ${SAMPLES}/data/kunden_de.expected.utf8
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the consumer's output ${WORK_DIR}/kunden_de.utf8 differs from kunden_de.expected.utf8")
endif()
message(STATUS "package ${package}: converted the sample as expected")
file(REMOVE_RECURSE ${WORK_DIR})
