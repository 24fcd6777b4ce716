# nimb_add_test(NAME name
#               [SOURCES file...] [EXECUTABLE target] [LIBS library...]
#               [COMMAND command [arg...]] [ARGS arg...]
#               [CASES case...] [GUI] [ENVIRONMENT var=value...]
#               [TIMEOUT seconds] [RESOURCE_LOCK name])
#
# The one way a test joins the suite.
# - SOURCES makes the test's executable (named EXECUTABLE, default tst_<name>)
#   and links it with LIBS.
# - The test runs COMMAND, else that executable (or EXECUTABLE, when it is
#   made elsewhere) with ARGS.
# - CASES makes one CTest test per case instead, so that they run in
#   parallel: <name>_<case> runs the executable with the case as its
#   argument; "function:tag" is named <name>_<tag>.
# - GUI runs it on Qt's offscreen platform.
function(nimb_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 T "GUI" "NAME;EXECUTABLE;TIMEOUT;RESOURCE_LOCK"
                        "SOURCES;LIBS;COMMAND;ARGS;CASES;ENVIRONMENT")
  if(NOT T_NAME)
    message(FATAL_ERROR "nimb_add_test: NAME is missing")
  endif()
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "nimb_add_test(${T_NAME}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT T_EXECUTABLE)
    set(T_EXECUTABLE tst_${T_NAME})
  endif()
  if(T_SOURCES)
    add_executable(${T_EXECUTABLE} ${T_SOURCES})
    target_link_libraries(${T_EXECUTABLE} PRIVATE ${T_LIBS})
  elseif(T_LIBS)
    message(FATAL_ERROR "nimb_add_test(${T_NAME}): LIBS without SOURCES")
  endif()
  if(T_COMMAND AND (T_CASES OR T_ARGS))
    message(FATAL_ERROR "nimb_add_test(${T_NAME}): COMMAND takes its arguments itself")
  endif()

  set(tests)
  if(T_CASES)
    foreach(case IN LISTS T_CASES)
      string(REGEX REPLACE "^.*:" "" tag ${case})
      add_test(NAME ${T_NAME}_${tag} COMMAND ${T_EXECUTABLE} ${case})
      list(APPEND tests ${T_NAME}_${tag})
    endforeach()
  elseif(T_COMMAND)
    add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
    set(tests ${T_NAME})
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_EXECUTABLE} ${T_ARGS})
    set(tests ${T_NAME})
  endif()

  set(environment ${T_ENVIRONMENT})
  if(T_GUI)
    list(APPEND environment QT_QPA_PLATFORM=offscreen)
  endif()
  if(environment)
    set_tests_properties(${tests} PROPERTIES ENVIRONMENT "${environment}")
  endif()
  if(T_TIMEOUT)
    set_tests_properties(${tests} PROPERTIES TIMEOUT ${T_TIMEOUT})
  endif()
  if(T_RESOURCE_LOCK)
    set_tests_properties(${tests} PROPERTIES RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
endfunction()
