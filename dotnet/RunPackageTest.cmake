# Packs Velmo.Version6 into PACKAGE_DIR (left there, ready to copy into a feed), checks what the
# package holds and says, and that an application for a runtime without a native library fails at
# build time; then builds and runs the consumer against the package from that folder on the
# bundled sample. With CHECK=reproducible it checks instead that two clones of the commit give
# the same assembly (a test of its own, which runs beside this one).
# Run with cmake -P; the variables below are passed with -D, and NATIVE_WIN_X64 and
# NATIVE_LINUX_ARM64, when not empty, name the other platforms' libraries the package must carry.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ScriptSupport.cmake)
require_variables(RunPackageTest.cmake DOTNET SOURCE_DIR WORK_DIR VERSION NATIVE)
file(REMOVE_RECURSE ${WORK_DIR})
set(natives -p:Version6NativeLinuxX64=${NATIVE})
set(expected_natives runtimes/linux-x64/native/libversion6.so)
set(runtimes linux-x64)
if(NATIVE_WIN_X64)
  list(APPEND natives -p:Version6NativeWinX64=${NATIVE_WIN_X64})
  list(APPEND expected_natives runtimes/win-x64/native/version6.dll)
  list(APPEND runtimes win-x64)
endif()
if(NATIVE_LINUX_ARM64)
  list(APPEND natives -p:Version6NativeLinuxArm64=${NATIVE_LINUX_ARM64})
  list(APPEND expected_natives runtimes/linux-arm64/native/libversion6.so)
  list(APPEND runtimes linux-arm64)
endif()

# Packs the library of the source tree `source` into `output`, as a release build (source paths
# mapped, so that the checkout's folder does not reach the assembly).
function(pack source output)
  run(${DOTNET} pack ${source}/src/Velmo.Version6 -c Release --artifacts-path ${output}/artifacts -o ${output}
      -p:Version=${VERSION} -p:ContinuousIntegrationBuild=true ${natives} -nologo -v:q)
endfunction()

# Extracts `entry` of the package in `folder` into `folder`/content/.
function(extract folder entry)
  file(MAKE_DIRECTORY ${folder}/content)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${folder}/Velmo.Version6.${VERSION}.nupkg ${entry}
                  WORKING_DIRECTORY ${folder}/content RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot extract ${entry} from ${folder}/Velmo.Version6.${VERSION}.nupkg")
  endif()
endfunction()

# The commit the package is built from, recorded in its metadata.
find_program(GIT git)
if(GIT AND EXISTS ${SOURCE_DIR}/../.git)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse HEAD OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

# Reproducible: two clones of the commit, in folders of different lengths, give the same assembly.
if(CHECK STREQUAL "reproducible")
  if(NOT commit)
    message(FATAL_ERROR "the reproducibility check clones the repository's commit twice: it needs git and a git checkout at ${SOURCE_DIR}/..")
  endif()
  foreach(clone a longer-clone-folder-b)
    run(${GIT} clone --quiet --shared --no-checkout ${SOURCE_DIR}/.. ${WORK_DIR}/${clone})
    run(${GIT} -C ${WORK_DIR}/${clone} checkout --quiet --detach ${commit})
    pack(${WORK_DIR}/${clone}/dotnet ${WORK_DIR}/${clone}-pack)
    extract(${WORK_DIR}/${clone}-pack lib/net10.0/Velmo.Version6.dll)
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                    ${WORK_DIR}/a-pack/content/lib/net10.0/Velmo.Version6.dll
                    ${WORK_DIR}/longer-clone-folder-b-pack/content/lib/net10.0/Velmo.Version6.dll
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "two clones of ${commit} packed a different Velmo.Version6.dll (${WORK_DIR}/*-pack/content)")
  endif()
  file(REMOVE_RECURSE ${WORK_DIR})
  message(STATUS "two clones of ${commit} packed the same Velmo.Version6.dll")
  return()
endif()

require_variables(RunPackageTest.cmake PACKAGE_DIR PACKAGES SAMPLES)
# PACKAGES is the package folder of the runs against this package (RunRuntimeTests.cmake): the
# earlier build of the same version goes from it too.
file(REMOVE_RECURSE ${PACKAGE_DIR} ${PACKAGES}/velmo.version6)
pack(${SOURCE_DIR} ${WORK_DIR}/pack)
set(package ${WORK_DIR}/pack/Velmo.Version6.${VERSION}.nupkg)
if(NOT EXISTS ${package})
  message(FATAL_ERROR "dotnet pack made no ${package}")
endif()

# The parts.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${package} OUTPUT_VARIABLE entries RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot list ${package}")
endif()
foreach(entry
    lib/net10.0/Velmo.Version6.dll
    lib/net10.0/Velmo.Version6.xml
    buildTransitive/Velmo.Version6.targets
    ${expected_natives}
    README.md
    LICENSE.txt)
  string(FIND "${entries}" "${entry}" position)
  if(position EQUAL -1)
    message(FATAL_ERROR "${package} lacks ${entry}; it holds:\n${entries}")
  endif()
endforeach()

# The metadata: licence, readme, release notes, and the commit it was built from.
extract(${WORK_DIR}/pack Velmo.Version6.nuspec)
file(READ ${WORK_DIR}/pack/content/Velmo.Version6.nuspec nuspec)
set(expected_metadata "<license type=\"file\">LICENSE.txt</license>" "<readme>README.md</readme>" "<releaseNotes>" "<copyright>")
if(commit)
  list(APPEND expected_metadata "commit=\"${commit}\"")
endif()
foreach(expected ${expected_metadata})
  string(FIND "${nuspec}" "${expected}" position)
  if(position EQUAL -1)
    message(FATAL_ERROR "the package's Velmo.Version6.nuspec lacks ${expected}:\n${nuspec}")
  endif()
endforeach()

# The symbols, embedded in the assembly (its debug directory names an embedded portable PDB).
extract(${WORK_DIR}/pack lib/net10.0/Velmo.Version6.dll)
file(STRINGS ${WORK_DIR}/pack/content/lib/net10.0/Velmo.Version6.dll embedded_pdb REGEX "MPDB" LIMIT_COUNT 1)
if(NOT embedded_pdb)
  message(FATAL_ERROR "the package's Velmo.Version6.dll has no embedded PDB")
endif()

# The consumer restores from the package's folder alone, into a package folder of its own: the
# user's package cache keys packages by version and could hold an earlier build of this one.
set(feed ${WORK_DIR}/pack)
function(build_consumer artifacts)
  execute_process(
    COMMAND ${DOTNET} build ${SOURCE_DIR}/consumer/Velmo.Version6.Consumer -c Release --source ${feed}
            --artifacts-path ${WORK_DIR}/${artifacts} -p:RestorePackagesPath=${WORK_DIR}/packages
            -p:Version6PackageVersion=${VERSION} -p:UseAppHost=false -nologo -v:q ${ARGN}
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
  set(consumer_result ${result} PARENT_SCOPE)
  set(consumer_output "${output}" PARENT_SCOPE)
endfunction()

# An application for a runtime the package has no library for fails at build time, naming the
# runtimes it has; one for a runtime it has builds.
string(REPLACE ";" ", " runtimes_named "${runtimes}")
foreach(rid osx-arm64 linux-musl-x64)
  build_consumer(consumer-${rid} -r ${rid})
  string(FIND "${consumer_output}" "VELMO6001: Velmo.Version6 has no native library for the runtime identifier '${rid}'; it supports ${runtimes_named}." position)
  if(consumer_result EQUAL 0 OR position EQUAL -1)
    message(FATAL_ERROR "a consumer for ${rid} did not fail with the package's message (${consumer_result}):\n${consumer_output}")
  endif()
endforeach()
foreach(rid ${runtimes})
  build_consumer(consumer-${rid} -r ${rid})
  if(NOT consumer_result EQUAL 0)
    message(FATAL_ERROR "a consumer for ${rid} failed to build (${consumer_result}):\n${consumer_output}")
  endif()
endforeach()

# Without a runtime identifier, as most applications build: runs on the sample, with the native
# library from the package's runtimes/ folder, not from the build tree.
build_consumer(consumer)
if(NOT consumer_result EQUAL 0)
  message(FATAL_ERROR "the consumer failed to build (${consumer_result}):\n${consumer_output}")
endif()
set(consumer_bin ${WORK_DIR}/consumer/bin/Velmo.Version6.Consumer/release)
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

# Checked: the package goes where it can be copied into a feed.
file(MAKE_DIRECTORY ${PACKAGE_DIR})
file(COPY ${package} DESTINATION ${PACKAGE_DIR})
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "${PACKAGE_DIR}/Velmo.Version6.${VERSION}.nupkg (${runtimes_named}): checked, converted the sample as expected")
