# Fails unless the .NET package's shared library LIBRARY loads on glibc GLIBC_FLOOR: none of the
# glibc symbol versions it needs is newer, and it needs no libstdc++ (GLIBCXX_, CXXABI_), whose
# C++20 parts older systems lack. Reads the versions the dynamic loader checks (the
# .gnu.version_r section) with READELF. Run with cmake -P.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ScriptSupport.cmake)
require_variables(CheckSymbolVersions.cmake READELF LIBRARY GLIBC_FLOOR)

execute_process(COMMAND ${READELF} -V -W ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${READELF} cannot read the symbol versions of ${LIBRARY}")
endif()
string(FIND "${listing}" "Version needs section" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${LIBRARY} has no version needs section: not a library built against glibc")
endif()
string(SUBSTRING "${listing}" ${start} -1 listing)
# Each "File: NAME" line is followed by the "Name: VERSION" lines needed from it.
string(REGEX MATCHALL "(File|Name): [^ \t\n]+" entries "${listing}")
set(needed "")
set(too_new "")
foreach(entry IN LISTS entries)
  if(entry MATCHES "^File: (.+)$")
    set(file ${CMAKE_MATCH_1})
    continue()
  endif()
  string(REGEX REPLACE "^Name: " "" version "${entry}")
  list(APPEND needed "${file}:${version}")
  if(version MATCHES "^(GLIBCXX|CXXABI)_")
    list(APPEND too_new ${version})
  elseif(version MATCHES "^GLIBC_([0-9.]+)$" AND CMAKE_MATCH_1 VERSION_GREATER GLIBC_FLOOR)
    list(APPEND too_new ${version})
  endif()
endforeach()
list(JOIN needed " " needed)

if(too_new)
  # Names the symbols that need them, for the one who has to find where they come from.
  execute_process(COMMAND ${READELF} --dyn-syms -W ${LIBRARY} OUTPUT_VARIABLE symbols)
  set(culprits "")
  foreach(version IN LISTS too_new)
    string(REGEX MATCHALL "[^ \t\n]+@${version}" names "${symbols}")
    list(APPEND culprits ${names})
  endforeach()
  list(JOIN culprits " " culprits)
  message(FATAL_ERROR "${LIBRARY} needs symbol versions newer than GLIBC_${GLIBC_FLOOR} or of libstdc++: "
                      "${culprits}\nAll it needs: ${needed}")
endif()

execute_process(COMMAND ${READELF} -d -W ${LIBRARY} OUTPUT_VARIABLE dynamic)
if(dynamic MATCHES "NEEDED[^\n]*libstdc\\+\\+")
  message(FATAL_ERROR "${LIBRARY} needs the system's libstdc++, which it must carry inside")
endif()
message(STATUS "${LIBRARY} needs: ${needed}")
