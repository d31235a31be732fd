# Fails unless the .NET package's shared library LIBRARY exports exactly the functions that
# HEADER (version6.h) declares with VELMO_VERSION6_API, and carries no debug information. Names
# come from NM, sections from READELF. Run with cmake -P.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ScriptSupport.cmake)
require_variables(CheckPackageExports.cmake NM READELF LIBRARY HEADER)

file(READ ${HEADER} header)
string(REGEX MATCHALL "VELMO_VERSION6_API[^;(]*[ *]v6_[A-Za-z0-9_]+[ \t]*\\(" declarations "${header}")
set(declared "")
foreach(declaration IN LISTS declarations)
  string(REGEX REPLACE "^.*[ *](v6_[A-Za-z0-9_]+)[ \t]*\\($" "\\1" name "${declaration}")
  list(APPEND declared ${name})
endforeach()
if(NOT declared)
  message(FATAL_ERROR "${HEADER} declares no v6_ function")
endif()

execute_process(COMMAND ${NM} -D --defined-only --format=just-symbols ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} cannot list the symbols of ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" exported "${listing}")

set(missing ${declared})
list(REMOVE_ITEM missing ${exported})
set(extra ${exported})
list(REMOVE_ITEM extra ${declared})
if(missing OR extra)
  list(JOIN missing " " missing)
  list(JOIN extra " " extra)
  message(FATAL_ERROR "${LIBRARY} must export exactly the functions of ${HEADER}.\n"
                      "Not exported: ${missing}\nExported besides: ${extra}")
endif()

execute_process(COMMAND ${READELF} -S -W ${LIBRARY} OUTPUT_VARIABLE sections RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${READELF} cannot list the sections of ${LIBRARY}")
endif()
string(REGEX MATCHALL "\\.z?debug_[a-z_.]+" debug_sections "${sections}")
if(debug_sections)
  list(REMOVE_DUPLICATES debug_sections)
  message(FATAL_ERROR "${LIBRARY} carries debug information: ${debug_sections}")
endif()
list(LENGTH declared count)
message(STATUS "${LIBRARY} exports the ${count} functions of version6.h alone")
