# velgrane_embed_library(OUTPUT file.S NAME name FILE bytes): writes an assembler file that links
# the file's bytes in as name_data, 16-byte aligned, with their count as the 4-byte name_length.
# The object is rebuilt whenever the file changes.
include_guard(GLOBAL)

function(velgrane_embed_library)
  cmake_parse_arguments(ARG "" "OUTPUT;NAME;FILE" "" ${ARGN})
  set(name "${ARG_NAME}")
  set(bytes "${ARG_FILE}")
  file(CONFIGURE OUTPUT "${ARG_OUTPUT}" CONTENT [[
    .section .rodata.@name@,"a"
    .globl @name@_data
    .type @name@_data, @object
    .balign 16
@name@_data:
    .incbin "@bytes@"
@name@_end:
    .size @name@_data, @name@_end - @name@_data
    .globl @name@_length
    .type @name@_length, @object
    .balign 4
@name@_length:
    .long @name@_end - @name@_data
    .size @name@_length, 4
    .section .note.GNU-stack,"",@progbits
]] @ONLY)
  set_source_files_properties("${ARG_OUTPUT}" PROPERTIES OBJECT_DEPENDS "${bytes}")
  set_source_files_properties("${bytes}" PROPERTIES HEADER_FILE_ONLY ON)
endfunction()
