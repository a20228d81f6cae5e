# Builds TARGET in the build folder BUILD and passes only when the build fails
# with output matching EXPECTED: a case that builds, even with the expected
# words among its warnings, fails the test.
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD}" --target "${TARGET}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "${TARGET} builds, it must not:\n${output}")
endif()
if(NOT output MATCHES "${EXPECTED}")
  message(FATAL_ERROR "${TARGET} fails to build, but not with \"${EXPECTED}\":\n${output}")
endif()
message(STATUS "${TARGET} does not build: ${EXPECTED}")
