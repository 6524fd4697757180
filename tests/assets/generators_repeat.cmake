# Runs two image generators again into a fresh folder and compares every file they write with
# the one the build embedded: the generators must give the same bytes on every run.
#   -D DAMAGE=<velgrane_gen_damage> -D FALSE_COLOR=<velgrane_gen_false_color>
#   -D IMAGES=<generated images folder> -D OUT=<scratch folder>
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/damage" "${OUT}/false_color")
execute_process(COMMAND "${DAMAGE}" dust "${OUT}/damage" RESULT_VARIABLE damage_result)
execute_process(COMMAND "${FALSE_COLOR}" "${OUT}/false_color" RESULT_VARIABLE false_color_result)
if(NOT damage_result EQUAL 0 OR NOT false_color_result EQUAL 0)
  message(FATAL_ERROR "a generator failed: ${damage_result} ${false_color_result}")
endif()
file(GLOB_RECURSE written RELATIVE "${OUT}" "${OUT}/*.png")
list(LENGTH written count)
if(count LESS 802)
  message(FATAL_ERROR "only ${count} images written")
endif()
foreach(file IN LISTS written)
  file(SHA256 "${OUT}/${file}" again)
  file(SHA256 "${IMAGES}/${file}" embedded)
  if(NOT again STREQUAL embedded)
    message(FATAL_ERROR "${file} differs from the embedded image")
  endif()
endforeach()
file(REMOVE_RECURSE "${OUT}")
