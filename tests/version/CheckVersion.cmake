# Fails unless a package reports the release number of the repository's VERSION file, as CMake
# read it (PROJECT_VERSION). Run with cmake -P, with PACKAGE set to "dotnet" (the NuGet package's
# Version, as MSBuild evaluates it for its project, with DOTNET) or "python" (the Python
# package's version, as setuptools reports it, with PYTHON).
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ScriptSupport.cmake)
require_variables(CheckVersion.cmake SOURCE_DIR PROJECT_VERSION PACKAGE)

file(STRINGS ${SOURCE_DIR}/VERSION expected LIMIT_COUNT 1)
if(NOT PROJECT_VERSION STREQUAL expected)
  message(FATAL_ERROR "CMake's project version ${PROJECT_VERSION} is not VERSION's ${expected}")
endif()

if(PACKAGE STREQUAL "dotnet")
  require_variables(CheckVersion.cmake DOTNET)
  execute_process(
    COMMAND ${DOTNET} msbuild ${SOURCE_DIR}/dotnet/src/Velmo.Version6/Velmo.Version6.csproj
            -getProperty:Version -nologo
    OUTPUT_VARIABLE reported ERROR_VARIABLE errors RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
elseif(PACKAGE STREQUAL "python")
  require_variables(CheckVersion.cmake PYTHON)
  # setup.py --version prints the version last; setuptools may warn before it.
  execute_process(
    COMMAND ${PYTHON} setup.py --version
    WORKING_DIRECTORY ${SOURCE_DIR}/python
    OUTPUT_VARIABLE reported ERROR_VARIABLE errors RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "^.*\n" "" reported "${reported}")
else()
  message(FATAL_ERROR "CheckVersion.cmake: PACKAGE must be dotnet or python, not '${PACKAGE}'")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot read the ${PACKAGE} package's version (${result}):\n${reported}\n${errors}")
endif()
if(NOT reported STREQUAL expected)
  message(FATAL_ERROR "the ${PACKAGE} package's version is '${reported}', VERSION's is ${expected}")
endif()
