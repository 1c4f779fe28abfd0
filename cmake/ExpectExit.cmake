# Runs PROGRAM (with ENV, "VAR=value" items joined by "|") and fails unless it
# exits with STATUS and its output matches OUTPUT.
#   cmake -DPROGRAM=... -DSTATUS=77 -DOUTPUT=regex [-DENV=A=1|B=2] -P ExpectExit.cmake
string(REPLACE "|" ";" _env "${ENV}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${_env} ${PROGRAM}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _rc STREQUAL STATUS)
  message(FATAL_ERROR "${PROGRAM} exited with ${_rc}, not ${STATUS}:\n${_out}")
endif()
if(NOT _out MATCHES "${OUTPUT}")
  message(FATAL_ERROR "the output of ${PROGRAM} does not match '${OUTPUT}':\n${_out}")
endif()
