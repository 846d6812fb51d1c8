# windows_program_manifests(<directory>)
#
# Embeds cmake/windows/program.manifest in every executable defined in
# <directory> and below. The manifest declares the programs long-path aware,
# which real Windows honours only where long paths are turned on for the
# whole machine (LongPathsEnabled); the platform layer passes "\\?\" paths
# to the API besides, which work everywhere.
#
# The resource is compiled once, when the build is configured, into an
# object file that every program links: compiled as a source of each
# target it would get the targets' compile options, which the resource
# compiler does not take.
function(windows_program_manifests directory)
  set(resource_dir "${PROJECT_SOURCE_DIR}/cmake/windows")
  set(compiler "${CMAKE_RC_COMPILER}")
  if(NOT compiler)
    find_program(RUNNER_WINDRES NAMES windres REQUIRED)
    set(compiler "${RUNNER_WINDRES}")
  endif()
  set(object "${PROJECT_BINARY_DIR}/program_manifest.obj")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${resource_dir}/program.rc" "${resource_dir}/program.manifest")
  execute_process(
    COMMAND "${compiler}" -O coff -i program.rc -o "${object}"
    WORKING_DIRECTORY "${resource_dir}"
    RESULT_VARIABLE status
    ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot compile the programs' manifest resource: ${errors}")
  endif()
  set(programs "")
  _windows_program_manifests_in("${directory}" "${object}")
  # Checks of every program as built: it carries the manifest, and its
  # sections are page-aligned in the file (the toolchain's linker flags).
  list(JOIN programs "\n" program_lines)
  file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/windows_programs.txt" CONTENT "${program_lines}\n")
  foreach(check IN ITEMS manifest alignment)
    add_test(NAME windows_programs_${check}
             COMMAND "${CMAKE_COMMAND}" -DPROGRAMS=${PROJECT_BINARY_DIR}/windows_programs.txt
                     -DCHECK=${check} -P "${PROJECT_SOURCE_DIR}/cmake/CheckWindowsPrograms.cmake")
  endforeach()
endfunction()

function(_windows_program_manifests_in directory object)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE "${object}")
      list(APPEND programs "$<TARGET_FILE:${target}>")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    _windows_program_manifests_in("${subdirectory}" "${object}")
  endforeach()
  set(programs "${programs}" PARENT_SCOPE)
endfunction()
