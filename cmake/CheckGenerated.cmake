# Runs a table generator into the build tree and compares with the committed copy.
get_filename_component(_dir ${FRESH} DIRECTORY)
file(MAKE_DIRECTORY ${_dir})
string(REPLACE "|" ";" _inputs "${INPUTS}")
execute_process(COMMAND ${PYTHON} ${GENERATOR} ${_inputs} ${FRESH} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "generator ${GENERATOR} failed (${_rc})")
endif()
# The leading comment block names the script and the input packages' versions;
# a Debian point release moves a version without changing a byte of the table,
# so only what follows the block is compared.
file(READ ${FRESH} _fresh)
file(READ ${COMMITTED} _committed)
string(REGEX REPLACE "^(//[^\n]*\n)+" "" _fresh "${_fresh}")
string(REGEX REPLACE "^(//[^\n]*\n)+" "" _committed "${_committed}")
if(NOT _fresh STREQUAL _committed)
  message(FATAL_ERROR "${COMMITTED} is out of date: regenerate it with ${GENERATOR}")
endif()
