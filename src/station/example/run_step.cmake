# One step of the example station's build: runs DAROCK with the arguments ARGS (a list) and
# fails the build unless it exits 0, or 3 where OK3 is set (an import or add that holds a set
# not in tolerance, as the example means to).
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${DAROCK} ${args} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 AND NOT (OK3 AND rc EQUAL 3))
  message(FATAL_ERROR "darock ${ARGS}: exit status ${rc}")
endif()
