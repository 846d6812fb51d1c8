# cmake -DPROGRAMS=<file> -P CheckProgramManifests.cmake
#
# Fails unless every program named in <file> (one per line) holds the
# long-path-aware manifest: Windows reads it from the program's resources,
# where it is stored as its own UTF-8 text.
file(STRINGS "${PROGRAMS}" programs)
if(NOT programs)
  message(FATAL_ERROR "no programs listed in ${PROGRAMS}")
endif()
set(missing "")
foreach(program IN LISTS programs)
  if(NOT EXISTS "${program}")
    list(APPEND missing "${program} (not built)")
    continue()
  endif()
  file(STRINGS "${program}" declared REGEX "<ws2:longPathAware>true</ws2:longPathAware>")
  if(NOT declared)
    list(APPEND missing "${program}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " shown)
  message(FATAL_ERROR "programs without the long-path-aware manifest:\n  ${shown}")
endif()
list(LENGTH programs count)
message(STATUS "${count} programs declare themselves long-path aware")
