# Compiles SOURCE with MISFIT_<CASE> defined and judges the compiler's
# verdict: with EXPECT empty the file must compile; otherwise it must fail,
# and its diagnostics (the failing line is quoted in them) must contain
# EXPECT word for word.
set(ENV{LC_ALL} C)
execute_process(
  COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${SOURCE_DIR} -DMISFIT_${CASE} ${SOURCE}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(EXPECT STREQUAL "")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CASE} does not build:\n${output}")
  endif()
  return()
endif()
if(status EQUAL 0)
  message(FATAL_ERROR "${CASE} builds; it must not")
endif()
string(FIND "${output}" "${EXPECT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${CASE} fails, but not with \"${EXPECT}\":\n${output}")
endif()
