# Dependencies of a Windows build made on Linux, taken from the build
# machine's Debian packages where Debian has no Windows build of them.
#
# nlohmann/json is headers only: a directory of this build tree links to
# the Debian headers, so that the include path holds nothing else of the
# host's (its C library headers must never shadow the target's).
find_package(nlohmann_json 3 QUIET)
if(NOT nlohmann_json_FOUND)
  set(host_json_headers /usr/include/nlohmann)
  if(NOT EXISTS ${host_json_headers}/json.hpp)
    message(FATAL_ERROR "nlohmann/json headers not found: install nlohmann-json3-dev")
  endif()
  set(json_include ${CMAKE_BINARY_DIR}/host-headers)
  file(MAKE_DIRECTORY ${json_include})
  file(CREATE_LINK ${host_json_headers} ${json_include}/nlohmann SYMBOLIC)
  add_library(nlohmann_json INTERFACE)
  target_include_directories(nlohmann_json SYSTEM INTERFACE ${json_include})
  add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)
  set(nlohmann_json_FOUND TRUE)
endif()

# GoogleTest from the sources Debian's googletest package installs, built
# with this build's compiler and without the project's warnings-as-errors.
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  set(googletest_source /usr/src/googletest)
  if(NOT EXISTS ${googletest_source}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found: install googletest")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(t gtest gtest_main)
    set_target_properties(${t} PROPERTIES COMPILE_OPTIONS "")
    if(NOT TARGET GTest::${t})
      add_library(GTest::${t} ALIAS ${t})
    endif()
  endforeach()
  set(GTest_FOUND TRUE)
endif()
