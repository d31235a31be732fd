# Compiles each public C++ header on its own: with -std=c++17 the first error must be the header's
# own #error naming C++20; with -std=c++20 it must compile. Run with cmake -P and
# -DCXX_COMPILER=... -DINCLUDE_DIR=... -DWORK_DIR=...
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(GLOB headers RELATIVE ${INCLUDE_DIR} ${INCLUDE_DIR}/velmo/version6/*.h)
# The C interface and its export macro serve C as well; the guard itself is checked through the others.
list(REMOVE_ITEM headers velmo/version6/version6.h velmo/version6/Export.h velmo/version6/RequiresCpp20.h)
foreach(header ${headers})
  get_filename_component(name ${header} NAME_WE)
  set(source ${WORK_DIR}/${name}.cpp)
  file(WRITE ${source} "#include <${header}>\n")
  execute_process(COMMAND ${CXX_COMPILER} -std=c++17 -fsyntax-only -I${INCLUDE_DIR} ${source}
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  string(REGEX MATCH "error:[^\n]*" first_error "${errors}")
  if(result EQUAL 0 OR NOT first_error MATCHES "need C\\+\\+20")
    message(FATAL_ERROR "${header} with -std=c++17: status ${result}, first error '${first_error}'")
  endif()
  execute_process(COMMAND ${CXX_COMPILER} -std=c++20 -fsyntax-only -I${INCLUDE_DIR} ${source}
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${header} does not compile on its own with -std=c++20:\n${errors}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
