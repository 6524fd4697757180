# cmake -DSCRIPT=VelgraneCachedNvcc.cmake -DOUT=<scratch folder> -P cached_nvcc_test.cmake
# Drives the nvcc cache with a stand-in compiler that logs each call and writes its arguments and
# its input's content, so a stale hit shows as wrong content and a needless miss as an extra call.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/tree/src" "${OUT}/out")
set(calls "${OUT}/calls.log")
set(compiler "${OUT}/fake-nvcc")
file(WRITE "${compiler}" [=[#!/bin/sh
if [ "$1" = "--version" ]; then echo "stand-in nvcc 1.0"; exit 0; fi
out=""; input=""
while [ $# -gt 0 ]; do
  case "$1" in -o) out=$2; shift ;; *.cl) input=$1 ;; esac
  shift
done
# A failing compiler may leave half an output behind.
if [ -n "$FAKE_NVCC_FAIL" ]; then echo half > "$out"; exit 3; fi
echo call >> "$FAKE_NVCC_CALLS"
{ echo "args: $FAKE_NVCC_ARGS"; cat "$input" src/header.h; } > "$out"
]=])
file(CHMOD "${compiler}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

function(write_tree root header)
  file(MAKE_DIRECTORY "${root}/src")
  file(WRITE "${root}/src/main.cl" "kernel main\n")
  file(WRITE "${root}/src/header.h" "${header}\n")
  file(WRITE "${root}/sources.txt" "${root}/src/main.cl\n${root}/src/header.h\n")
endfunction()

# compile(<tree> <cache dir> <flag> <expect success>): one build step of the library.
function(compile root cache flag expect_success)
  set(environment FAKE_NVCC_CALLS=${calls} FAKE_NVCC_ARGS=${flag})
  if(NOT expect_success)
    list(APPEND environment FAKE_NVCC_FAIL=1)
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env ${environment}
      "${CMAKE_COMMAND}" -DOUTPUT=${OUT}/out/library.fatbin -DSOURCE_DIR=${root}
        -DSOURCES=${root}/sources.txt -DCACHE_DIR=${cache} -P "${SCRIPT}" --
        "${compiler}" ${flag} src/main.cl
    WORKING_DIRECTORY "${root}"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(expect_success AND NOT status EQUAL 0)
    message(FATAL_ERROR "the step failed (${status}): ${errors}")
  elseif(NOT expect_success AND status EQUAL 0)
    message(FATAL_ERROR "a failing compile was reported as success")
  endif()
endfunction()

function(expect_calls expected what)
  set(count 0)
  if(EXISTS "${calls}")
    file(STRINGS "${calls}" lines)
    list(LENGTH lines count)
  endif()
  if(NOT count EQUAL expected)
    message(FATAL_ERROR "${what}: nvcc ran ${count} times, expected ${expected}")
  endif()
endfunction()

function(expect_library flag header what)
  file(READ "${OUT}/out/library.fatbin" got)
  set(want "args: ${flag}\nkernel main\n${header}\n")
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${what}: the library holds\n${got}\ninstead of\n${want}")
  endif()
endfunction()

set(cache "${OUT}/cache")
set(tree "${OUT}/tree")
write_tree("${tree}" "header one")

compile("${tree}" "${cache}" -O3 TRUE)
expect_calls(1 "first build")
expect_library(-O3 "header one" "first build")

file(REMOVE "${OUT}/out/library.fatbin")
compile("${tree}" "${cache}" -O3 TRUE)
expect_calls(1 "same sources again")
expect_library(-O3 "header one" "same sources again")

# A clone elsewhere of the same sources shares the entry.
write_tree("${OUT}/clone" "header one")
compile("${OUT}/clone" "${cache}" -O3 TRUE)
expect_calls(1 "a clone at another path")

write_tree("${tree}" "header two")
compile("${tree}" "${cache}" -O3 TRUE)
expect_calls(2 "a changed header")
expect_library(-O3 "header two" "a changed header")

compile("${tree}" "${cache}" -O2 TRUE)
expect_calls(3 "changed arguments")
expect_library(-O2 "header two" "changed arguments")

# A failed compile leaves neither a library nor an entry behind.
write_tree("${tree}" "header three")
file(REMOVE "${OUT}/out/library.fatbin")
compile("${tree}" "${cache}" -O3 FALSE)
if(EXISTS "${OUT}/out/library.fatbin" OR EXISTS "${OUT}/out/library.fatbin.partial")
  message(FATAL_ERROR "a failed compile left a library behind")
endif()
compile("${tree}" "${cache}" -O3 TRUE)
expect_calls(4 "after a failed compile")
expect_library(-O3 "header three" "after a failed compile")

# A cache that cannot be written is skipped, and an empty folder name compiles every time.
file(WRITE "${OUT}/not-a-folder" "")
compile("${tree}" "${OUT}/not-a-folder" -O1 TRUE)
expect_calls(5 "an unwritable cache")
expect_library(-O1 "header three" "an unwritable cache")
compile("${tree}" "" -O3 TRUE)
compile("${tree}" "" -O3 TRUE)
expect_calls(7 "no cache")

# Only the newest entries are kept.
foreach(i RANGE 1 8)
  compile("${tree}" "${cache}" -Dvariant${i} TRUE)
endforeach()
file(GLOB entries "${cache}/*")
list(LENGTH entries kept)
if(kept GREATER 6)
  message(FATAL_ERROR "the cache keeps ${kept} entries")
endif()
compile("${tree}" "${cache}" -Dvariant8 TRUE)
expect_calls(15 "the newest entry survives pruning")

file(REMOVE_RECURSE "${OUT}")
