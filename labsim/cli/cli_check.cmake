# Drives the labsim command line: cmake -DLABSIM=<program> -DWORK=<folder> -P cli_check.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(db ${WORK}/cli.db)

function(run expected_rc)
  execute_process(COMMAND ${LABSIM} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expected_rc)
    message(FATAL_ERROR "labsim ${ARGN}: exit code ${rc}, expected ${expected_rc}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_equal actual expected what)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}:\n[${actual}]\nexpected\n[${expected}]")
  endif()
endfunction()

run(2)
if(NOT err MATCHES "usage: labsim create FILE")
  message(FATAL_ERROR "no usage text: ${err}")
endif()
run(2 exec ${db})
run(2 frobnicate ${db})

run(1 exec ${db} "select 1")  # no such file yet
run(0 create ${db})
run(1 create ${db})           # exists already

run(0 exec ${db} "select 1 as one, null as nothing_here, 'a''b' as txt")
expect_equal("${out}" "one\tnothing_here\ttxt\n1\tNULL\ta'b\n" "exec output")
run(1 exec ${db} "exec lab.dbo.no_such_proc 1")
expect_equal("${out}" "[42000] (2812) Could not find stored procedure 'lab.dbo.no_such_proc'.\n" "error output")

run(0 journal ${db})
if(NOT out MATCHES "\tselect 1 as one, null as nothing_here, 'a''b' as txt\n.*\texec lab.dbo.no_such_proc 1\n$")
  message(FATAL_ERROR "journal output: ${out}")
endif()

# The journal keeps the newest statements only.
run(0 keep-journal ${db} 2)
run(1 keep-journal ${db} 0)
run(1 keep-journal ${db} many)
run(0 exec ${db} "select 2 as two")
run(0 exec ${db} "select 3 as three")
run(0 journal ${db})
if(NOT out MATCHES "^[0-9]+\t[^\n]*\tselect 2 as two\n[0-9]+\t[^\n]*\tselect 3 as three\n$")
  message(FATAL_ERROR "journal kept more than 2 statements: ${out}")
endif()

run(0 seed ${WORK}/fresh.db)  # creates the file first
run(0 seed ${WORK}/grown.db --scale 2)            # the demo twice over
run(0 exec ${WORK}/grown.db "select count(*) as racks from labrack.dbo.racks")
expect_equal("${out}" "racks\n36\n" "racks of a laboratory twice the demo")
run(1 seed ${WORK}/zero.db --scale 0)
if(NOT err MATCHES "--scale takes a whole number from 1 to 400")
  message(FATAL_ERROR "--scale 0: ${err}")
endif()
run(0 create ${WORK}/login.db lab-station Secret1)  # a login of its own
run(2 create ${WORK}/half.db lab-station)           # a login needs its password
file(REMOVE_RECURSE ${WORK})
