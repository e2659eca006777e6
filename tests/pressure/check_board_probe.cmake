# Runs the board probe on the simulator for a second and checks what it printed: about ten
# readings, each of whose four cells add up to the 80 kg the simulated golfer weighs, and a
# total of 80.00 kg. Usage: cmake -DPROBE=<board-probe> -P check_board_probe.cmake
execute_process(COMMAND ${PROBE} --backend sim --seconds 1
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 30)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "board-probe ended with ${status}:\n${output}${errors}")
endif()

# Hundredths of a kilogram from "20.37", without leading zeros that math() could misread.
function(hundredths text out)
  string(REPLACE "." "" digits "${text}")
  string(REGEX REPLACE "^0+" "" digits "${digits}")
  if(digits STREQUAL "")
    set(digits 0)
  endif()
  set(${out} ${digits} PARENT_SCOPE)
endfunction()

string(REPLACE "\n" ";" lines "${output}")
set(readings 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^TL +([0-9]+\\.[0-9][0-9]) +TR +([0-9]+\\.[0-9][0-9]) +BL +([0-9]+\\.[0-9][0-9]) +BR +([0-9]+\\.[0-9][0-9]) +total +([0-9]+\\.[0-9][0-9]) kg$")
    continue()
  endif()
  set(cells ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
  set(total_text ${CMAKE_MATCH_5})
  set(sum 0)
  foreach(cell IN LISTS cells)
    hundredths(${cell} value)
    math(EXPR sum "${sum} + ${value}")
  endforeach()
  # Each printed cell is rounded to 0.01 kg, so four of them may be off by 0.02 together.
  math(EXPR off "${sum} - 8000")
  if(off GREATER 2 OR off LESS -2)
    message(FATAL_ERROR "cells add up to ${sum} hundredths of a kg, not 8000: ${line}")
  endif()
  if(NOT total_text STREQUAL "80.00")
    message(FATAL_ERROR "total is ${total_text} kg, not 80.00: ${line}")
  endif()
  math(EXPR readings "${readings} + 1")
endforeach()

if(readings LESS 5)
  message(FATAL_ERROR "expected about ten readings in one second, found ${readings}:\n${output}")
endif()
message(STATUS "${readings} readings, each adding up to 80 kg")
