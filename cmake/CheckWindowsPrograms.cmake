# cmake -DPROGRAMS=<file> -DCHECK=manifest|alignment -P CheckWindowsPrograms.cmake
#
# Fails unless every program named in <file> (one per line) has what the
# check asks for:
#   manifest   the long-path-aware manifest, which Windows reads from the
#              program's resources, where it is kept as its own text;
#   alignment  sections that start on page boundaries in the file (4,096
#              bytes), so that a loader maps them rather than reading them.
cmake_minimum_required(VERSION 3.25)
file(STRINGS "${PROGRAMS}" programs)
if(NOT programs)
  message(FATAL_ERROR "no programs listed in ${PROGRAMS}")
endif()

# The little-endian number of `bytes` bytes at `offset` of `program`.
function(read_number program offset bytes out)
  file(READ "${program}" hex OFFSET ${offset} LIMIT ${bytes} HEX)
  set(value 0)
  math(EXPR last "${bytes} - 1")
  foreach(index RANGE ${last} 0 -1)
    math(EXPR at "${index} * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR value "${value} * 256 + 0x${byte}")
  endforeach()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

set(failing "")
foreach(program IN LISTS programs)
  if(NOT EXISTS "${program}")
    list(APPEND failing "${program} (not built)")
    continue()
  endif()
  if(CHECK STREQUAL "manifest")
    file(STRINGS "${program}" declared REGEX "<ws2:longPathAware>true</ws2:longPathAware>")
    if(NOT declared)
      list(APPEND failing "${program}")
    endif()
  elseif(CHECK STREQUAL "alignment")
    # The PE header's place is at 0x3c; FileAlignment is 60 bytes into it
    # (4 of signature, 20 of file header, 36 into the optional header).
    read_number("${program}" 60 4 header)
    math(EXPR field "${header} + 60")
    read_number("${program}" ${field} 4 file_alignment)
    if(NOT file_alignment EQUAL 4096)
      list(APPEND failing "${program} (file alignment ${file_alignment})")
    endif()
  else()
    message(FATAL_ERROR "unknown check '${CHECK}'")
  endif()
endforeach()
if(failing)
  list(JOIN failing "\n  " shown)
  message(FATAL_ERROR "programs failing the ${CHECK} check:\n  ${shown}")
endif()
list(LENGTH programs count)
message(STATUS "${count} programs pass the ${CHECK} check")
