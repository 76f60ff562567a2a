# Runs two fingerprint programs and fails unless they print the same.
#
#   cmake -DFIRST=... -DSECOND=... -P compare_fingerprints.cmake
foreach(program FIRST SECOND)
    execute_process(COMMAND ${${program}} OUTPUT_VARIABLE ${program}_output
                    RESULT_VARIABLE ${program}_status)
    if(NOT ${program}_status EQUAL 0)
        message(FATAL_ERROR "${${program}} failed: ${${program}_status}")
    endif()
endforeach()
if(NOT FIRST_output STREQUAL SECOND_output)
    message(FATAL_ERROR "the two engines differ:\n${FIRST}:\n${FIRST_output}\n${SECOND}:\n${SECOND_output}")
endif()
message(STATUS "both engines: ${FIRST_output}")
