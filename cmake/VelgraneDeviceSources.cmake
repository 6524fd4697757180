# velgrane_device_sources(<variable>): every device file the kernel library may include (both
# backends' main files, their portability headers and the files of the list in
# framework/shaders/kernel_library.h). A backend's library build depends on all of them, so a
# new device file needs only its #include line in the list.
include_guard(GLOBAL)

function(velgrane_device_sources variable)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/gpu/kernels/*.h" "${PROJECT_SOURCE_DIR}/gpu/kernels/*.cl"
    "${PROJECT_SOURCE_DIR}/framework/shaders/*.h" "${PROJECT_SOURCE_DIR}/framework/shaders/*.cl"
    "${PROJECT_SOURCE_DIR}/framework/shaders/*.cu")
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()
