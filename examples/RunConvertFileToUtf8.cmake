# Runs the example on the bundled sample and compares its output with the expected UTF-8; a
# missing input must fail with a message naming it. A cross build runs it under its EMULATOR.
execute_process(COMMAND ${EMULATOR} ${EXAMPLE} ${SOURCE_DIR}/samples/V6 de 850 ${SOURCE_DIR}/samples/data/kunden_de.dat ${OUTPUT}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the example failed (${result})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${SOURCE_DIR}/samples/data/kunden_de.expected.utf8
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OUTPUT} differs from samples/data/kunden_de.expected.utf8")
endif()

execute_process(COMMAND ${EMULATOR} ${EXAMPLE} ${SOURCE_DIR}/samples/V6 de 850 ${OUTPUT}.missing ${OUTPUT}.not-written
                RESULT_VARIABLE result ERROR_VARIABLE error)
if(result EQUAL 0 OR NOT error MATCHES "missing: cannot be read" OR EXISTS ${OUTPUT}.not-written)
  message(FATAL_ERROR "a missing input gave status ${result} and '${error}'")
endif()
file(REMOVE ${OUTPUT})
