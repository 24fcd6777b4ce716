# Builds the Debian package of the build tree into a fresh folder and checks
# it: the files under /usr and nothing else, the control fields, and Depends
# as dpkg-shlibdeps works them out from the executable.
#
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DAPP_ID=... -DVERSION=... -DWINDOW_MODULE_DIR=... -DXPLANE_PLUGIN_DIR=... -DCPACK=... -P check_package.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
require_variables(BUILD_DIR WORK_DIR APP_ID VERSION WINDOW_MODULE_DIR XPLANE_PLUGIN_DIR CPACK)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run(output ${CPACK} -G DEB -B ${WORK_DIR} --config ${BUILD_DIR}/CPackConfig.cmake)
run(arch dpkg --print-architecture)
string(STRIP "${arch}" arch)
set(deb ${WORK_DIR}/nimbulator_${VERSION}_${arch}.deb)
if(NOT EXISTS ${deb})
  file(GLOB made ${WORK_DIR}/*.deb)
  message(FATAL_ERROR "no ${deb}; cpack made: ${made}\n${output}")
endif()

# The files (not the folders) of the package, under /usr.
run(listing dpkg-deb -c ${deb})
string(REPLACE "\n" ";" lines "${listing}")
set(found)
foreach(line IN LISTS lines)
  if(line MATCHES "^-.* \\./usr/(.*)$")
    list(APPEND found ${CMAKE_MATCH_1})
  elseif(line MATCHES "^[^d]")
    message(FATAL_ERROR "${deb} holds more than files and folders: ${line}")
  endif()
endforeach()
list(SORT found)
installed_files(expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "${deb} holds:\n${listing}\nexpected under ./usr/: ${expected}")
endif()

function(field name out_var)
  run(value dpkg-deb -f ${deb} ${name})
  string(STRIP "${value}" value)
  set(${out_var} "${value}" PARENT_SCOPE)
endfunction()
function(expect_field name wanted)
  field(${name} value)
  if(NOT value STREQUAL wanted)
    message(FATAL_ERROR "${deb}: ${name}: '${value}', wanted '${wanted}'")
  endif()
endfunction()
function(expect_field_matches name regex)
  field(${name} value)
  if(NOT value MATCHES "${regex}")
    message(FATAL_ERROR "${deb}: ${name}: '${value}' does not match ${regex}")
  endif()
endfunction()

expect_field(Package nimbulator)
expect_field(Version ${VERSION})
expect_field(Architecture ${arch})
expect_field(Section games)
expect_field(Homepage https://nimbulator.example.org/)
expect_field(Recommends ca-certificates)
expect_field_matches(Maintainer "^[^<>]+ <[^@<>]+@[^@<>]+>$")
# A summary line, then the long description.
expect_field_matches(Description "^[^\n]+\n .*X-Plane")
# What the executable and the window module link, worked out by
# dpkg-shlibdeps: Qt Widgets; and libcurl, named explicitly, since it is
# loaded at the first download and linked by nothing; Qt Svg only renders the
# pictures at build time.
expect_field_matches(Depends "(^|, )libqt6widgets6([ ,(]|$)")
expect_field_matches(Depends "(^|, )libcurl4 \\(>= 7\\.85\\.0\\)(,|$)")
field(Depends depends)
if(depends MATCHES "libqt6svg")
  message(FATAL_ERROR "${deb}: Depends names Qt Svg: ${depends}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
