# Build options, settings and the warning policy shared by every target.

option(VELGRANE_BUILD_TESTS "Build the test suites" ON)
option(VELGRANE_BUILD_BENCH "Build the benchmarks in bench/" ON)
option(VELGRANE_BUILD_OPENCL "Build VelgraneBenchmarkOpenCL" ON)
set(VELGRANE_BUILD_CUDA "AUTO" CACHE STRING "Build VelgraneBenchmarkCUDA: ON, OFF or AUTO (when nvcc is found)")
set(VELGRANE_NVCC_CACHE_DIR "" CACHE PATH "Folder that keeps the CUDA kernel library's nvcc results by the content of the device files (empty: always compile)")
option(VELGRANE_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
option(VELGRANE_SANITIZE_ADDRESS "Build with AddressSanitizer and UBSan" OFF)

# Settings of the programs. No secret value lives in the source tree: keys default to empty and
# are read from the environment at run time first.
set(VELGRANE_SERVICE_URL "https://benchmark.velgrane.invalid" CACHE STRING "Base URL of the benchmark service")
set(VELGRANE_CLIENT_API_KEY "" CACHE STRING "Fallback client API key (VELGRANE_CLIENT_API_KEY overrides it)")
set(VELGRANE_LUT_KEY "" CACHE STRING "Fallback LUT payload key, 64 hex digits (VELGRANE_LUT_KEY overrides it)")

set(VELGRANE_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

# Applied to every target of ours; third-party headers come in as SYSTEM and stay quiet.
function(velgrane_target_defaults target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${VELGRANE_WARNINGS}>)
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
endfunction()

# velgrane_library(name SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(velgrane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  velgrane_target_defaults(${name})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# An undefined-behaviour report ends the process, so a test that triggers one fails.
set(VELGRANE_SANITIZER_COMPILE_OPTIONS)
set(VELGRANE_SANITIZER_LINK_OPTIONS)
if(VELGRANE_SANITIZE_THREAD)
  list(APPEND VELGRANE_SANITIZER_COMPILE_OPTIONS -fsanitize=thread -g)
  list(APPEND VELGRANE_SANITIZER_LINK_OPTIONS -fsanitize=thread)
endif()
if(VELGRANE_SANITIZE_ADDRESS)
  list(APPEND VELGRANE_SANITIZER_COMPILE_OPTIONS
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
  list(APPEND VELGRANE_SANITIZER_LINK_OPTIONS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()
add_compile_options(${VELGRANE_SANITIZER_COMPILE_OPTIONS})
add_link_options(${VELGRANE_SANITIZER_LINK_OPTIONS})

# Build-time tools (the image and interface-resource generators) run during the build, where a
# report inside a third-party library they use would fail the build: they are built without
# sanitizers.
function(velgrane_build_tool target)
  get_target_property(compile_options ${target} COMPILE_OPTIONS)
  get_target_property(link_options ${target} LINK_OPTIONS)
  foreach(kind IN ITEMS compile link)
    if(${kind}_options)
      string(TOUPPER "${kind}" upper)
      list(REMOVE_ITEM ${kind}_options ${VELGRANE_SANITIZER_${upper}_OPTIONS})
      set_target_properties(${target} PROPERTIES ${upper}_OPTIONS "${${kind}_options}")
    endif()
  endforeach()
endfunction()

# Adds every direct subfolder of the current folder that holds a CMakeLists.txt, in name order.
function(velgrane_add_subfolders)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT entries)
  foreach(entry IN LISTS entries)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${entry}/CMakeLists.txt")
      add_subdirectory(${entry})
    endif()
  endforeach()
endfunction()
