# engine_add_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# Makes the target <name> with the alias engine::<name>, public headers from include/.
function(engine_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  add_library(engine::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(CMAKE_UNITY_BUILD)
    engine_unit_warnings(${name})
  endif()
endfunction()

# engine_unit_warnings(<target>): a target compiled a few sources to a unit. In a unit every source
# is an included file, and GCC takes a class with a file-local member (a test's file-local
# fixture, say) for a header's class that each includer would define anew.
function(engine_unit_warnings target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
endfunction()

# engine_add_test(<name> SOURCES ... DEPS ... [ENVIRONMENT VAR=value ...] [LABEL unit|gl|e2e|slow]
#                  [WINDOW_TESTS <GoogleTest filter>]):
# one GoogleTest executable run through CTest, its tests run with the given environment and
# carrying the label (default unit), so `ctest -L unit` runs only the fast in-process tests.
# WINDOW_TESTS names the program's tests that open windows: with ENGINE_WINDOW_TEST_ENVIRONMENT set
# and the program in shards, they run in shards of their own (<name>_window_shard<N>) with it.
function(engine_add_test name)
  cmake_parse_arguments(ARG "" "LABEL;WINDOW_TESTS" "SOURCES;DEPS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  # The header-only helpers (<support/TempDir.h>: scratch folders under TMPDIR).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    ENGINE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ENGINE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(ENGINE_TEST_SHARDS GREATER 0)
    math(EXPR last "${ENGINE_TEST_SHARDS} - 1")
    set(window_filter "")
    if(ARG_WINDOW_TESTS AND ENGINE_WINDOW_TEST_ENVIRONMENT)
      set(window_filter ${ARG_WINDOW_TESTS})
    endif()
    foreach(shard RANGE ${last})
      set(shard_environment "GTEST_TOTAL_SHARDS=${ENGINE_TEST_SHARDS};GTEST_SHARD_INDEX=${shard};${ARG_ENVIRONMENT}")
      add_test(NAME ${name}_shard${shard} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${name}_shard${shard} PROPERTIES TIMEOUT 900 LABELS ${ARG_LABEL} ENVIRONMENT "${shard_environment}")
      if(window_filter)
        set_property(TEST ${name}_shard${shard} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${window_filter}")
        add_test(NAME ${name}_window_shard${shard} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        set_tests_properties(${name}_window_shard${shard} PROPERTIES TIMEOUT 900 LABELS ${ARG_LABEL}
          ENVIRONMENT "GTEST_FILTER=${window_filter};${shard_environment}")
        engine_window_tests(${name}_window_shard${shard})
      endif()
    endforeach()
  elseif(ARG_ENVIRONMENT)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300 LABELS ${ARG_LABEL} ENVIRONMENT "${ARG_ENVIRONMENT}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS ${ARG_LABEL})
  endif()
endfunction()

# Above 0, each GoogleTest program is that many CTest tests, each running a share of the program's
# tests in one process, rather than one process a test: under the sanitizers a process's start
# and its exit-time leak check cost more than most tests.
set(ENGINE_TEST_SHARDS 0 CACHE STRING "CTest tests per GoogleTest program, each a share of its tests (0: one a test)")

# The programs that open windows (SDL, GTK, WebKit) get these environment changes (CTest's
# VAR=op:value form): the AddressSanitizer build turns the leak check off for them, since what
# those libraries keep to the end of the process is reported from modules no suppression names.
set(ENGINE_WINDOW_TEST_ENVIRONMENT "" CACHE STRING "Environment changes for the tests that open windows (VAR=op:value;...)")

# The hang guards (TIMEOUT) the test folders set are for the plain build. Instrumented programs run
# several times slower, and more so on a loaded machine, so the sanitizer trees multiply them.
set(ENGINE_TEST_TIMEOUT_SCALE 1 CACHE STRING "Factor for the tests' TIMEOUT (the sanitizer trees: 3)")

# engine_scale_test_timeouts(): applies ENGINE_TEST_TIMEOUT_SCALE to the tests of the calling folder
# that set a TIMEOUT; called last in a folder's CMakeLists.txt.
function(engine_scale_test_timeouts)
  if(ENGINE_TEST_TIMEOUT_SCALE EQUAL 1)
    return()
  endif()
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT timeout)
    if(timeout)
      math(EXPR timeout "${timeout} * ${ENGINE_TEST_TIMEOUT_SCALE}")
      set_tests_properties(${test} PROPERTIES TIMEOUT ${timeout})
    endif()
  endforeach()
endfunction()

# engine_window_tests(<test>...): marks tests as programs that open windows.
function(engine_window_tests)
  if(ENGINE_WINDOW_TEST_ENVIRONMENT)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT_MODIFICATION ${ENGINE_WINDOW_TEST_ENVIRONMENT})
  endif()
endfunction()

# engine_glob(<var> <dir> [patterns...]): the .cpp files of a folder, re-globbed when files come or go.
function(engine_glob var)
  file(GLOB files CONFIGURE_DEPENDS ${ARGN})
  list(SORT files)
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# engine_add_bench(<name> SOURCES ... DEPS ...): one Google Benchmark program.
function(engine_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # A file an object: the benchmark files of a program share file-local names.
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  # The tests' header-only helpers (<support/TempDir.h>: scratch folders under TMPDIR).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    ENGINE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ENGINE_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# engine_check_headers(<name> [FOLDER <sub-folder of include/>] [TARGET <target>] [EXCLUDE <regex>]):
# compiles every public header of include/<name>/ and its sub-folders alone in its own
# source file, so each one stays self-contained. FOLDER checks that folder only (with the
# target that provides what its headers need), and sub-folders given their own check are
# left out of the library's.
function(engine_check_headers name)
  cmake_parse_arguments(ARG "" "FOLDER;TARGET;EXCLUDE" "SKIP" ${ARGN})
  set(folder ${name})
  if(ARG_FOLDER)
    set(folder ${ARG_FOLDER})
  endif()
  set(target engine::${name})
  if(ARG_TARGET)
    set(target ${ARG_TARGET})
  endif()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/${folder}/*.h)
  if(ARG_EXCLUDE)
    list(FILTER headers EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  foreach(skip IN LISTS ARG_SKIP)
    list(FILTER headers EXCLUDE REGEX "/include/${skip}/")
  endforeach()
  set(sources)
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/include ${header})
    string(REGEX REPLACE "\\.h$" ".cpp" source_name ${relative})
    set(source ${CMAKE_CURRENT_BINARY_DIR}/header_check/${name}/${source_name})
    set(text "#include <${relative}>\n")
    if(EXISTS ${source})
      file(READ ${source} old)
    else()
      set(old "")
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${source} "${text}")
    endif()
    list(APPEND sources ${source})
  endforeach()
  if(sources)
    add_library(${name}_header_check OBJECT ${sources})
    # Each header in a unit of its own, whatever the tree's units.
    set_target_properties(${name}_header_check PROPERTIES UNITY_BUILD OFF)
    target_link_libraries(${name}_header_check PRIVATE ${target})
    target_compile_options(${name}_header_check PRIVATE ${ENGINE_TEST_CODE_FLAGS})
  endif()
endfunction()

# Test code (everything under tests/, and the header checks) builds with these options after the
# build type's: it is compiled far more than it runs, and line tables keep reports' files and
# lines. The engine's libraries, the programs and the benchmarks keep the build type's flags.
set(ENGINE_TEST_CODE_FLAGS "-O1;-g1" CACHE STRING "Compile options added to the test code")

# Test sources are compiled a few to a unit: most of a test file's compile time is reading the
# same headers (GoogleTest's, the fixtures'), so a unit of eight takes about half the time of eight
# files alone. File-local names must then differ between the test files of one program.
set(ENGINE_TEST_UNITY_BATCH 8 CACHE STRING "Test sources compiled together in one unit (0: each alone)")

# engine_test_code(<folder>): gives the test code among the targets of <folder> and its
# sub-folders the test-code options and units.
function(engine_test_code folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(source_dir DIRECTORY ${folder} PROPERTY SOURCE_DIR)
  string(FIND "${source_dir}/" "${PROJECT_SOURCE_DIR}/tests/" at)
  if(at EQUAL 0)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        target_compile_options(${target} PRIVATE ${ENGINE_TEST_CODE_FLAGS})
        if(ENGINE_TEST_UNITY_BATCH GREATER 0)
          set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ENGINE_TEST_UNITY_BATCH})
          engine_unit_warnings(${target})
        else()
          set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
        endif()
      endif()
    endforeach()
  endif()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS folders)
    engine_test_code(${sub})
  endforeach()
endfunction()
