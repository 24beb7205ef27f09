# Stages and zips the Windows package (see package.cmake). Arguments:
# STAGE, NAME, ZIP, EXES and SAMPLES ('|'-separated), README, LICENCE (may be
# empty).
set(dir ${STAGE}/${NAME})
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${dir}/samples)
string(REPLACE "|" ";" EXES "${EXES}")
string(REPLACE "|" ";" SAMPLES "${SAMPLES}")
file(COPY ${EXES} ${README} DESTINATION ${dir})
file(COPY ${SAMPLES} DESTINATION ${dir}/samples)
if(LICENCE)
  file(COPY ${LICENCE} DESTINATION ${dir})
endif()
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${NAME}
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not write ${ZIP}")
endif()
