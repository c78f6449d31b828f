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
#                  [WINDOW_TESTS <filter>] [TSAN <filter>] [TSAN_SERIAL <filter>]):
# one GoogleTest executable run through CTest, its tests run with the given environment and
# carrying the label (default unit), so `ctest -L unit` runs only the fast in-process tests; the
# hang guard is 900 s a shard, 300 s a test. The filters are GoogleTest's (Suite.*:Other.Case*).
# WINDOW_TESTS names the program's tests that open windows: with ENGINE_WINDOW_TEST_ENVIRONMENT set
# and the program in shards, they run in shards of their own (<name>_window_shard<N>, label
# window) with it. TSAN and TSAN_SERIAL name the tests the ThreadSanitizer pass runs (one test a
# process: label tsan, and tsan-serial for those it runs one at a time); its target tsan_tests
# builds the program.
function(engine_add_test name)
  cmake_parse_arguments(ARG "" "LABEL;WINDOW_TESTS;TSAN;TSAN_SERIAL" "SOURCES;DEPS;ENVIRONMENT" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "engine_add_test(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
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
  engine_check_folder_tests_later()
  if(ARG_TSAN OR ARG_TSAN_SERIAL)
    engine_tsan_target(${name})
  endif()
  if(ENGINE_TEST_SHARDS GREATER 0)
    engine_test_timeout(timeout 900)
    math(EXPR last "${ENGINE_TEST_SHARDS} - 1")
    set(window_filter "")
    if(ARG_WINDOW_TESTS AND ENGINE_WINDOW_TEST_ENVIRONMENT)
      set(window_filter ${ARG_WINDOW_TESTS})
    endif()
    foreach(shard RANGE ${last})
      set(shard_environment "GTEST_TOTAL_SHARDS=${ENGINE_TEST_SHARDS};GTEST_SHARD_INDEX=${shard};${ARG_ENVIRONMENT}")
      add_test(NAME ${name}_shard${shard} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${name}_shard${shard} PROPERTIES TIMEOUT ${timeout} LABELS ${ARG_LABEL} ENVIRONMENT "${shard_environment}")
      if(window_filter)
        set_property(TEST ${name}_shard${shard} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${window_filter}")
        add_test(NAME ${name}_window_shard${shard} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        set_tests_properties(${name}_window_shard${shard} PROPERTIES TIMEOUT ${timeout} LABELS "${ARG_LABEL};window"
          ENVIRONMENT "GTEST_FILTER=${window_filter};${shard_environment}"
          ENVIRONMENT_MODIFICATION "${ENGINE_WINDOW_TEST_ENVIRONMENT}")
      endif()
    endforeach()
    return()
  endif()
  engine_test_timeout(timeout 300)
  # A parameterised test is named by its suite's name generator alone: CMake's pretty values append
  # the parameter's printed bytes to a name that is not a number ("Fifo  # GetParam() = 4-byte ...").
  if(ARG_ENVIRONMENT)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      PROPERTIES TIMEOUT ${timeout} LABELS ${ARG_LABEL} ENVIRONMENT "${ARG_ENVIRONMENT}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      PROPERTIES TIMEOUT ${timeout} LABELS ${ARG_LABEL})
  endif()
  # The tests are known only once the program is built: CTest labels them as it reads the list
  # the discovery wrote (this file is included after that one).
  if(ARG_TSAN OR ARG_TSAN_SERIAL)
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_tsan_labels.cmake)
    set(text "foreach(test IN LISTS ${name}_TESTS)\n")
    foreach(kind TSAN TSAN_SERIAL)
      if(ARG_${kind})
        engine_gtest_filter_regex(regex "${ARG_${kind}}")
        set(labels "${ARG_LABEL};tsan")
        if(kind STREQUAL "TSAN_SERIAL")
          set(labels "${labels};tsan-serial")
        endif()
        string(APPEND text "  if(test MATCHES [==[${regex}]==])\n"
          "    set_tests_properties(\"\${test}\" PROPERTIES LABELS [==[${labels}]==])\n  endif()\n")
      endif()
    endforeach()
    string(APPEND text "endforeach()\n")
    file(WRITE ${labels_file} "${text}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endif()
endfunction()

# engine_add_script_test(<name> COMMAND <program> [<argument>...] LABELS <label>... TIMEOUT <seconds>
#                        [COST <n>] [WINDOW] [TSAN] [ENVIRONMENT VAR=value ...]
#                        [SKIP_RETURN_CODE <code>] [PROPERTIES <property> <value>...])
# One test run as a program (a script, a tool, a test program with its arguments), with all CTest
# is told about it in this one call:
#   LABELS      unit, gl, e2e or slow (what `ctest -L` picks);
#   TIMEOUT     the hang guard on the plain build, about ten times the test's time on a quiet
#               machine (the sanitizer trees multiply it by ENGINE_TEST_TIMEOUT_SCALE);
#   COST        for the long tests, which start first so a run on many cores ends sooner;
#   WINDOW      the program opens windows: label window, and ENGINE_WINDOW_TEST_ENVIRONMENT;
#   TSAN        run again by the ThreadSanitizer pass (label tsan; target tsan_tests builds the
#               targets the command names);
#   SKIP_RETURN_CODE  the exit status that reports the test skipped (77 in the scripts);
#   PROPERTIES  any other test property (PASS_REGULAR_EXPRESSION, WILL_FAIL...).
# For example:
#   engine_add_script_test(engine_demo LABELS e2e TIMEOUT 120
#     COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run-demo.sh $<TARGET_FILE:engine> ${CMAKE_CURRENT_BINARY_DIR}/engine_demo)
function(engine_add_script_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "WINDOW;TSAN" "TIMEOUT;COST;SKIP_RETURN_CODE"
    "COMMAND;LABELS;ENVIRONMENT;PROPERTIES")
  foreach(required COMMAND LABELS TIMEOUT)
    if(NOT ARG_${required})
      message(FATAL_ERROR "engine_add_script_test(${name}): ${required} is missing")
    endif()
  endforeach()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "engine_add_script_test(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  engine_check_folder_tests_later()
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  engine_test_timeout(timeout ${ARG_TIMEOUT})
  set(labels ${ARG_LABELS})
  if(ARG_WINDOW)
    list(APPEND labels window)
  endif()
  if(ARG_TSAN)
    list(APPEND labels tsan)
    foreach(word IN LISTS ARG_COMMAND)
      if(TARGET "${word}")
        engine_tsan_target(${word})
      endif()
      string(REGEX MATCHALL "\\$<TARGET_FILE:[^>]+>" files "${word}")
      foreach(file IN LISTS files)
        string(REGEX REPLACE "^\\$<TARGET_FILE:([^>]+)>$" "\\1" target "${file}")
        engine_tsan_target(${target})
      endforeach()
    endforeach()
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${timeout})
  if(ARG_COST)
    set_tests_properties(${name} PROPERTIES COST ${ARG_COST})
  endif()
  if(ARG_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(ARG_SKIP_RETURN_CODE)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE ${ARG_SKIP_RETURN_CODE})
  endif()
  if(ARG_WINDOW AND ENGINE_WINDOW_TEST_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "${ENGINE_WINDOW_TEST_ENVIRONMENT}")
  endif()
  if(ARG_PROPERTIES)
    set_tests_properties(${name} PROPERTIES ${ARG_PROPERTIES})
  endif()
endfunction()

# Above 0, each GoogleTest program is that many CTest tests, each running a share of the program's
# tests in one process, rather than one process a test: under the sanitizers a process's start
# and its exit-time leak check cost more than most tests. The scripts that run the tests (the
# README's, CI's, the busy check's) give 8; the ThreadSanitizer tree keeps one process a test.
set(ENGINE_TEST_SHARDS 0 CACHE STRING "CTest tests per GoogleTest program, each a share of its tests (0: one a test)")

# The programs that open windows (SDL, GTK, WebKit) get these environment changes (CTest's
# VAR=op:value form): the AddressSanitizer build turns the leak check off for them, since what
# those libraries keep to the end of the process is reported from modules no suppression names.
set(ENGINE_WINDOW_TEST_ENVIRONMENT "" CACHE STRING "Environment changes for the tests that open windows (VAR=op:value;...)")

# The hang guards (TIMEOUT) the registrations give are for the plain build. Instrumented programs
# run several times slower, and more so on a loaded machine, so the sanitizer trees multiply them.
set(ENGINE_TEST_TIMEOUT_SCALE 1 CACHE STRING "Factor for the tests' TIMEOUT (the sanitizer trees: 3)")

# engine_test_timeout(<var> <seconds>): the hang guard for this tree.
function(engine_test_timeout var seconds)
  math(EXPR scaled "${seconds} * ${ENGINE_TEST_TIMEOUT_SCALE}")
  set(${var} ${scaled} PARENT_SCOPE)
endfunction()

# engine_gtest_filter_regex(<var> <filter>): a GoogleTest filter (patterns with * and ?, joined by
# colons) as a regular expression matching the same whole test names.
function(engine_gtest_filter_regex var filter)
  if(filter MATCHES "-")
    message(FATAL_ERROR "GoogleTest filter \"${filter}\": only positive patterns are taken here")
  endif()
  string(REPLACE ":" ";" patterns "${filter}")
  set(alternatives "")
  foreach(pattern IN LISTS patterns)
    string(REGEX REPLACE "([][.+^$(){}|\\\\])" "\\\\\\1" pattern "${pattern}")
    string(REPLACE "*" ".*" pattern "${pattern}")
    string(REPLACE "?" "." pattern "${pattern}")
    list(APPEND alternatives "${pattern}")
  endforeach()
  list(JOIN alternatives "|" regex)
  set(${var} "^(${regex})$" PARENT_SCOPE)
endfunction()

# engine_tsan_target(<target>): the ThreadSanitizer pass builds <target> (target tsan_tests).
function(engine_tsan_target target)
  if(NOT TARGET tsan_tests)
    add_custom_target(tsan_tests)
  endif()
  add_dependencies(tsan_tests ${target})
endfunction()

# Every test needs a label (or `ctest -L` skips it in every pass) and a timeout (or a hang holds
# the run for CTest's 1500 s). CMake reads a test's properties only in the folder that added it,
# so each folder that registers a test checks its own tests once it is read, and
# engine_check_tests() at the end of the top CMakeLists.txt reports what they found.
function(engine_check_folder_tests_later)
  get_property(scheduled DIRECTORY PROPERTY ENGINE_TESTS_CHECK_SCHEDULED)
  if(NOT scheduled)
    set_property(DIRECTORY PROPERTY ENGINE_TESTS_CHECK_SCHEDULED ON)
    cmake_language(DEFER CALL engine_check_folder_tests)
  endif()
endfunction()

function(engine_check_folder_tests)
  set_property(DIRECTORY PROPERTY ENGINE_TESTS_CHECKED ON)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    foreach(property LABELS TIMEOUT)
      get_test_property(${test} ${property} value)
      if(NOT value)
        set(what timeout)
        if(property STREQUAL "LABELS")
          set(what label)
        endif()
        set_property(GLOBAL APPEND PROPERTY ENGINE_TEST_FAULTS "${test} (in ${CMAKE_CURRENT_SOURCE_DIR}) has no ${what}")
      endif()
    endforeach()
  endforeach()
endfunction()

# engine_check_tests(): fails the configure naming each test without a label or a timeout, and
# the folders whose tests were all added by add_test alone (which nothing checked).
function(engine_check_tests)
  engine_check_folder_tests()
  set(folders ${CMAKE_CURRENT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(tests DIRECTORY ${folder} PROPERTY TESTS)
    get_property(checked DIRECTORY ${folder} PROPERTY ENGINE_TESTS_CHECKED)
    if(tests AND NOT checked)
      set_property(GLOBAL APPEND PROPERTY ENGINE_TEST_FAULTS
        "${folder}: its tests (${tests}) are not registered with engine_add_script_test or engine_add_test")
    endif()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
  endwhile()
  get_property(faults GLOBAL PROPERTY ENGINE_TEST_FAULTS)
  if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Every test needs a label and a timeout (engine_add_script_test in cmake/Engine.cmake):\n  ${text}")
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
