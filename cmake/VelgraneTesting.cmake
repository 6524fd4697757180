# velgrane_test(name SOURCES ... LIBS ... LABELS ... [ENVIRONMENT ...])
#
# One GoogleTest program per suite; every case becomes its own CTest test with the given labels.
# GPU tests share one PoCL kernel cache and one program-binary cache in the build tree, so the
# kernel library is compiled once per build, not once per test process.
include(GoogleTest)

set(VELGRANE_TEST_STATE_DIR "${PROJECT_BINARY_DIR}/test-state")
set(VELGRANE_TEST_ENVIRONMENT
  "POCL_CACHE_DIR=${VELGRANE_TEST_STATE_DIR}/pocl-cache"
  "XDG_CACHE_HOME=${VELGRANE_TEST_STATE_DIR}/cache"
  "VELGRANE_TEST_TMP=${VELGRANE_TEST_STATE_DIR}/tmp"
  "QT_QPA_PLATFORM=offscreen"
)
file(MAKE_DIRECTORY "${VELGRANE_TEST_STATE_DIR}/pocl-cache" "${VELGRANE_TEST_STATE_DIR}/cache"
  "${VELGRANE_TEST_STATE_DIR}/tmp")

# velgrane_label_needs(label target ...): the targets the tests of that label run. Each label
# gets a target velgrane_<label>_tests that builds them, so a run of some labels (the thread
# sanitizer run of .ci/run) builds only what it runs.
function(velgrane_label_needs label)
  set_property(GLOBAL APPEND PROPERTY VELGRANE_LABEL_TARGETS_${label} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY VELGRANE_LABELS ${label})
endfunction()

# Called once every suite is defined.
function(velgrane_add_label_targets)
  get_property(labels GLOBAL PROPERTY VELGRANE_LABELS)
  list(REMOVE_DUPLICATES labels)
  foreach(label IN LISTS labels)
    get_property(targets GLOBAL PROPERTY VELGRANE_LABEL_TARGETS_${label})
    add_custom_target(velgrane_${label}_tests)
    add_dependencies(velgrane_${label}_tests ${targets})
  endforeach()
endfunction()

function(velgrane_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  foreach(label IN LISTS ARG_LABELS)
    velgrane_label_needs(${label} ${name})
  endforeach()
  velgrane_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS "${ARG_LABELS}"
      TIMEOUT ${ARG_TIMEOUT})
  # PROPERTIES would split the environment list into separate arguments (only its first
  # variable would be set), so it is applied by a script that runs after the discovered tests
  # are defined.
  set(environment "${VELGRANE_TEST_ENVIRONMENT};${ARG_ENVIRONMENT}")
  set(environment_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(WRITE "${environment_script}"
    "set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${environment}]==])\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${environment_script}")
endfunction()
