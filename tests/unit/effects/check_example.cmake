# Runs one example script through qvrun and checks one number of each output: the sample
# at index AT of every buffer in CHECKS ("name=expected", Q30), dumped by qvrun as text,
# within TOLERANCE parts per million of the expected value (libm may round the tone's last
# bit differently) plus a few units.
#   cmake -DQVRUN=... -DSCRIPT=... -DEXAMPLE=name -DARGS=a;b -DOUT=dir -DAT=n -DTOLERANCE=ppm
#         -DCHECKS=x=1;y=2 -P check_example.cmake
set(dumps)
foreach(check IN LISTS CHECKS)
  string(REGEX REPLACE "=.*" "" name "${check}")
  list(APPEND dumps --dump "${name}:${OUT}/${EXAMPLE}_${name}.txt")
endforeach()
execute_process(COMMAND "${QVRUN}" "${SCRIPT}" ${ARGS} ${dumps} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "qvrun ended with ${status}")
endif()
foreach(check IN LISTS CHECKS)
  string(REGEX REPLACE "=.*" "" name "${check}")
  string(REGEX REPLACE ".*=" "" expected "${check}")
  file(STRINGS "${OUT}/${EXAMPLE}_${name}.txt" lines)
  list(GET lines ${AT} value)
  math(EXPR difference "${value} - (${expected})")
  if(difference LESS 0)
    math(EXPR difference "-(${difference})")
  endif()
  if(expected LESS 0)
    math(EXPR allowed "-(${expected}) / 1000000 * ${TOLERANCE} + 16")
  else()
    math(EXPR allowed "${expected} / 1000000 * ${TOLERANCE} + 16")
  endif()
  if(difference GREATER allowed)
    message(FATAL_ERROR "${name}[${AT}] is ${value}, expected ${expected}")
  endif()
  message(STATUS "${name}[${AT}] = ${value}")
endforeach()
