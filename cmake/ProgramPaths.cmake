# Paths compiled into programs of this build, as those programs see them
# when they run. Natively that is the path itself. A Windows build made on
# Linux runs under Wine, which shows the host's file system as drive Z:, so
# there "/work/build/x.exe" is "Z:/work/build/x.exe" (Windows takes either
# slash).
function(runtime_path out path)
  if(CMAKE_CROSSCOMPILING AND WIN32 AND CMAKE_HOST_UNIX)
    set(path "Z:${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# The path of an executable target of this build, as above.
function(runtime_program_path out target)
  if(CMAKE_CROSSCOMPILING AND WIN32 AND CMAKE_HOST_UNIX)
    get_target_property(dir ${target} BINARY_DIR)
    runtime_path(path "${dir}/${target}${CMAKE_EXECUTABLE_SUFFIX}")
  else()
    set(path "$<TARGET_FILE:${target}>")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()
