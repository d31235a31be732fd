# Regenerates the detection models into OUTPUT and fails unless they equal the checked-in ones.
# Run with cmake -P, given PYTHON, SOURCE_DIR and OUTPUT.
execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/detect/generate_models.py --output ${OUTPUT}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${SOURCE_DIR}/detect/DetectionModels.generated.cpp
                RESULT_VARIABLE different)
if(NOT different EQUAL 0)
  message(FATAL_ERROR "detect/DetectionModels.generated.cpp differs from what detect/generate_models.py makes now: "
                      "run the script and commit its output")
endif()
