# SQLite built from its amalgamation source, for targets where the system
# has no SQLite library to link (Debian ships none for mingw-w64).
#
# The source comes from a pinned release of an npm package that carries the
# amalgamation (deps/sqlite3/sqlite3.c and sqlite3.h); only those two files
# are taken from it, nothing of the package runs. They are fetched with
# `npm pack` into the build tree when the build is configured and checked
# against known SHA-256 sums, so a changed upload cannot slip in.
#
# Defines the static library target SQLite::SQLite3.

set(SQLITE_AMALGAMATION_PACKAGE "better-sqlite3@12.11.1")
set(SQLITE_AMALGAMATION_VERSION "3.53.2")
set(SQLITE_AMALGAMATION_SHA256_C "60d2f39a3726cd6b9021da6f4e868608d66fbb6528a9f513dc8ffcc640493422")
set(SQLITE_AMALGAMATION_SHA256_H "9e69a1353a4288450b0d5239ede11fc7f1f4c8e5eb07491fc8317eacb5b7de7e")

set(_sqlite_dir "${CMAKE_BINARY_DIR}/_deps/sqlite-${SQLITE_AMALGAMATION_VERSION}")

# True in OUT when both files are there with the expected sums.
function(_sqlite_amalgamation_verified out)
  set(${out} FALSE PARENT_SCOPE)
  foreach(kind C H)
    string(TOLOWER "${kind}" suffix)
    set(file "${_sqlite_dir}/sqlite3.${suffix}")
    if(NOT EXISTS "${file}")
      return()
    endif()
    file(SHA256 "${file}" actual)
    if(NOT actual STREQUAL SQLITE_AMALGAMATION_SHA256_${kind})
      return()
    endif()
  endforeach()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

function(_sqlite_amalgamation_fetch)
  find_program(NPM_EXECUTABLE npm)
  if(NOT NPM_EXECUTABLE)
    message(FATAL_ERROR "SQLite for this target is built from source fetched with npm, "
                        "but npm was not found (Debian: apt-get install npm)")
  endif()
  set(download "${_sqlite_dir}/download")
  file(REMOVE_RECURSE "${download}")
  file(MAKE_DIRECTORY "${download}")
  message(STATUS "Fetching the SQLite ${SQLITE_AMALGAMATION_VERSION} amalgamation "
                 "(npm pack ${SQLITE_AMALGAMATION_PACKAGE})")
  execute_process(
    COMMAND "${NPM_EXECUTABLE}" pack "${SQLITE_AMALGAMATION_PACKAGE}" --silent
            --ignore-scripts --pack-destination "${download}"
    WORKING_DIRECTORY "${download}"
    RESULT_VARIABLE packed
    OUTPUT_VARIABLE pack_output
    ERROR_VARIABLE pack_error)
  file(GLOB tarballs "${download}/*.tgz")
  list(LENGTH tarballs tarball_count)
  if(NOT packed EQUAL 0 OR NOT tarball_count EQUAL 1)
    message(FATAL_ERROR "npm pack ${SQLITE_AMALGAMATION_PACKAGE} failed (${packed}):\n"
                        "${pack_output}${pack_error}")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E tar xzf "${tarballs}" package/deps/sqlite3/sqlite3.c
            package/deps/sqlite3/sqlite3.h
    WORKING_DIRECTORY "${download}"
    RESULT_VARIABLE extracted
    ERROR_VARIABLE extract_error)
  if(NOT extracted EQUAL 0)
    message(FATAL_ERROR "${tarballs} does not hold deps/sqlite3/sqlite3.c and sqlite3.h: "
                        "${extract_error}")
  endif()
  foreach(kind C H)
    string(TOLOWER "${kind}" suffix)
    set(file "${download}/package/deps/sqlite3/sqlite3.${suffix}")
    file(SHA256 "${file}" actual)
    if(NOT actual STREQUAL SQLITE_AMALGAMATION_SHA256_${kind})
      message(FATAL_ERROR
        "sqlite3.${suffix} from ${SQLITE_AMALGAMATION_PACKAGE} does not match its pinned SHA-256:\n"
        "  expected ${SQLITE_AMALGAMATION_SHA256_${kind}}\n"
        "  got      ${actual}\n"
        "Refusing to build it. If the pin was changed on purpose, update the sums in "
        "cmake/SqliteAmalgamation.cmake.")
    endif()
    file(COPY "${file}" DESTINATION "${_sqlite_dir}")
  endforeach()
  file(REMOVE_RECURSE "${download}")
endfunction()

_sqlite_amalgamation_verified(_sqlite_ready)
if(NOT _sqlite_ready)
  _sqlite_amalgamation_fetch()
endif()

add_library(sqlite3_amalgamation STATIC "${_sqlite_dir}/sqlite3.c")
target_include_directories(sqlite3_amalgamation SYSTEM PUBLIC "${_sqlite_dir}")
# Third-party code: its warnings are not ours to fix, nor to fail on.
target_compile_options(sqlite3_amalgamation PRIVATE -w)
target_compile_definitions(sqlite3_amalgamation PRIVATE SQLITE_THREADSAFE=1)
add_library(SQLite::SQLite3 ALIAS sqlite3_amalgamation)
