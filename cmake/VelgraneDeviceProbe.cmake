# velgrane_device_probe(<target> <file>): a device source of a test or benchmark, preprocessed
# after the OpenCL portability header (so it may include the kernel library's device files) and
# linked into <target> under the symbols that a Function with library path <file> looks up in
# the program itself.
include_guard(GLOBAL)

function(velgrane_device_probe target file)
  file(GLOB_RECURSE device_sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/gpu/kernels/*.h" "${PROJECT_SOURCE_DIR}/gpu/kernels/*.cl"
    "${PROJECT_SOURCE_DIR}/framework/shaders/*.h" "${PROJECT_SOURCE_DIR}/framework/shaders/*.cl"
    "${PROJECT_SOURCE_DIR}/tests/*.cl" "${PROJECT_SOURCE_DIR}/bench/*.cl")
  string(REGEX REPLACE "[./]" "_" symbol "${file}")
  set(generated "${PROJECT_BINARY_DIR}/generated/probes")
  set(preprocessed "${generated}/${symbol}.i")
  add_custom_command(OUTPUT "${preprocessed}"
    COMMAND "${CMAKE_C_COMPILER}" -E -x c -undef -nostdinc -I. -include gpu/kernels/vlgr_device_opencl.h
      "${file}" -o "${preprocessed}"
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    DEPENDS ${device_sources} "${PROJECT_SOURCE_DIR}/${file}"
    COMMENT "Preprocessing the device probe ${file}"
    VERBATIM)
  set(assembly "${generated}/${symbol}.S")
  file(CONFIGURE OUTPUT "${assembly}" CONTENT [[
    .section .rodata.@symbol@,"a"
    .globl @symbol@
    .type @symbol@, @object
    .balign 16
@symbol@:
    .incbin "@preprocessed@"
    .byte 0
@symbol@_end:
    .size @symbol@, @symbol@_end - @symbol@
    .globl @symbol@_len
    .type @symbol@_len, @object
    .balign 4
@symbol@_len:
    .long @symbol@_end - @symbol@ - 1
    .size @symbol@_len, 4
    .section .note.GNU-stack,"",@progbits
]] @ONLY)
  set_source_files_properties("${assembly}" PROPERTIES OBJECT_DEPENDS "${preprocessed}")
  target_sources(${target} PRIVATE "${assembly}")
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
endfunction()
