# Runs the .NET tests as an application of the package would: the test program, referencing the
# packed Velmo.Version6 from the local folder FEED, published self-contained for RID and run
# natively (linux-x64), under wine (win-x64) or under qemu-aarch64 (linux-arm64). The native
# library is the one the package carries for RID.
# Run with cmake -P; the variables below are passed with -D. WORK_DIR holds the restore, the
# published program and, for win-x64, the wine prefix.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ScriptSupport.cmake)
require_variables(RunRuntimeTests.cmake DOTNET SOURCE_DIR WORK_DIR FEED PACKAGES VERSION RID)

# The emulator, and what the .NET runtime needs under it:
# - wine: the runtime's W^X double mapping off (with it on, the runtime dies with "Internal CLR
#   error (0x80131506)" in a finaliser); a prefix of its own, made on first use.
# - qemu-aarch64: the target's libraries from Debian's cross folder; globalization without ICU
#   (Debian's arm64 libicu would do too); W^X off as under wine (with it on, the runtime dies at
#   varying places: AccessViolationException, illegal instruction, SIGSEGV).
if(RID STREQUAL "linux-x64")
  set(emulator "")
  set(program Velmo.Version6.Tests)
elseif(RID STREQUAL "win-x64")
  find_program(wine NAMES wine64 wine)
  if(NOT wine)
    message(FATAL_ERROR "win-x64: wine was not found, so the package's version6.dll cannot run: install wine64 (`make platforms-packages`)")
  endif()
  set(emulator ${wine})
  set(program Velmo.Version6.Tests.exe)
  set(ENV{WINEPREFIX} ${WORK_DIR}/wine)
  set(ENV{WINEDEBUG} -all)
  set(ENV{DOTNET_EnableWriteXorExecute} 0)
elseif(RID STREQUAL "linux-arm64")
  find_program(qemu qemu-aarch64)
  if(NOT qemu)
    message(FATAL_ERROR "linux-arm64: qemu-aarch64 was not found, so the package's AArch64 library cannot run: install qemu-user (`make platforms-packages`)")
  endif()
  if(NOT EXISTS /usr/aarch64-linux-gnu/lib/ld-linux-aarch64.so.1)
    message(FATAL_ERROR "linux-arm64: /usr/aarch64-linux-gnu holds no AArch64 C library: install g++-aarch64-linux-gnu (`make platforms-packages`)")
  endif()
  # The test runner hashes (SHA-256), which .NET does through the target's OpenSSL, which the
  # cross folder lacks: Debian's libssl3 for arm64, unpacked into a folder of its own once.
  execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/fetch-arm64-libssl.sh ${WORK_DIR}/../arm64-libssl RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "linux-arm64: Debian's libssl3 for arm64, which the test runner needs under qemu-aarch64, could not be fetched (dotnet/fetch-arm64-libssl.sh)")
  endif()
  set(ENV{LD_LIBRARY_PATH} ${WORK_DIR}/../arm64-libssl/usr/lib/aarch64-linux-gnu)
  set(emulator ${qemu} -L /usr/aarch64-linux-gnu)
  set(program Velmo.Version6.Tests)
  set(ENV{DOTNET_SYSTEM_GLOBALIZATION_INVARIANT} 1)
  set(ENV{DOTNET_EnableWriteXorExecute} 0)
else()
  message(FATAL_ERROR "RunRuntimeTests.cmake: no way to run RID ${RID}")
endif()

# PACKAGES: a package folder of its own, shared by the runs, which the package test empties of
# Velmo.Version6 (the user's package cache keys packages by version and could hold an earlier
# build of this one). The runtime packs it fetches stay there for the next run.
file(REMOVE_RECURSE ${WORK_DIR}/artifacts)
execute_process(
  COMMAND ${DOTNET} publish ${SOURCE_DIR}/tests/Velmo.Version6.Tests -c Release -r ${RID} --self-contained
          --artifacts-path ${WORK_DIR}/artifacts -p:Version6PackageVersion=${VERSION}
          -p:RestoreAdditionalProjectSources=${FEED} -p:RestorePackagesPath=${PACKAGES} -nologo -v:q
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${RID}: publishing the tests self-contained failed (${result}); it needs Velmo.Version6 ${VERSION} in ${FEED} "
                      "and, from the NuGet source, the runtime packs Microsoft.NETCore.App.Runtime.${RID} and Microsoft.NETCore.App.Host.${RID}")
endif()

set(published ${WORK_DIR}/artifacts/publish/Velmo.Version6.Tests/release_${RID})
execute_process(COMMAND ${emulator} ${published}/${program} -noColor
                WORKING_DIRECTORY ${published} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${RID}: the tests failed (${result})")
endif()
