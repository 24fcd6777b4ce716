# The oldest Linux the built plugin loads on: every symbol it takes from the
# C library, libm or the loader has a version no newer than the floor the
# README states (GLIBC_2.34, the C library of 2021's distributions), and it
# takes nothing from the C++ library (GLIBCXX, CXXABI): that is linked in
# statically, because X-Plane's own C++ library may be older than ours.
# A sanitized build links the C++ library dynamically; only the C library's
# floor holds there.
#
# cmake -DPLUGIN=... -DOBJDUMP=... -DSANITIZED=ON|OFF [-DFLOOR=2.34] -P check_floor.cmake
cmake_minimum_required(VERSION 3.25)
foreach(name PLUGIN OBJDUMP SANITIZED)
  if(NOT DEFINED ${name} OR "${${name}}" STREQUAL "")
    message(FATAL_ERROR "${name} not given")
  endif()
endforeach()
if(NOT DEFINED FLOOR)
  set(FLOOR 2.34)
endif()

execute_process(COMMAND ${OBJDUMP} -T ${PLUGIN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "`${OBJDUMP} -T ${PLUGIN}` failed (${status}):\n${output}${errors}")
endif()
string(REPLACE "\n" ";" lines "${output}")

set(failures)
set(newest 0)
foreach(line IN LISTS lines)
  # "0000000000000000      DF *UND*  0000000000000000 (GLIBC_2.34) __libc_start_main"
  # (objdump puts the version of an undefined symbol in parentheses)
  if(NOT line MATCHES "[ (](GLIBC|GLIBCXX|CXXABI)_([0-9.]+)\\)? +([^ ]+)$")
    continue()
  endif()
  set(library ${CMAKE_MATCH_1})
  set(version ${CMAKE_MATCH_2})
  set(symbol ${CMAKE_MATCH_3})
  if(library STREQUAL "GLIBC")
    if(version VERSION_GREATER FLOOR)
      list(APPEND failures "${symbol} needs GLIBC_${version}, newer than the floor GLIBC_${FLOOR}")
    endif()
    if(version VERSION_GREATER newest)
      set(newest ${version})
    endif()
  elseif(NOT SANITIZED)
    list(APPEND failures "${symbol} needs ${library}_${version}: the C++ library is to be linked in")
  endif()
endforeach()
if(newest STREQUAL "0")
  list(APPEND failures "no versioned symbol of the C library: not the plugin's dynamic symbols?")
endif()

if(failures)
  list(REMOVE_DUPLICATES failures)
  string(JOIN "\n  " text ${failures})
  message(FATAL_ERROR "${PLUGIN}:\n  ${text}")
endif()
message(STATUS "${PLUGIN}: newest C library symbol version GLIBC_${newest} (floor GLIBC_${FLOOR})")
