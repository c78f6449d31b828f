cmake_minimum_required(VERSION 3.25)
# Configures the small project once a case (cmake -P, with ENGINE_SOURCE_DIR and SCRATCH): a test
# without a label or a timeout fails the configure, naming it.
set(cases
  "ok|0|"
  "no_label|1|bare \\(in [^)]*/folder\\) has no label"
  "no_timeout|1|bare \\(in [^)]*/folder\\) has no timeout"
  "script_test_without_timeout|1|engine_add_script_test\\(bare\\): TIMEOUT is missing"
  "folder_of_bare_tests|1|/raw: its tests \\(bare\\) are not registered")
set(failures "")
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 case)
  list(GET entry 1 expect_failure)
  list(GET entry 2 expected)
  file(REMOVE_RECURSE ${SCRATCH}/${case})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/project -B ${SCRATCH}/${case}
      -DENGINE_SOURCE_DIR=${ENGINE_SOURCE_DIR} -DCASE=${case}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expect_failure AND status EQUAL 0)
    list(APPEND failures "${case}: the configure passed")
  elseif(NOT expect_failure AND NOT status EQUAL 0)
    list(APPEND failures "${case}: the configure failed:\n${output}")
  elseif(expected AND NOT output MATCHES "${expected}")
    list(APPEND failures "${case}: no line matching \"${expected}\" in:\n${output}")
  endif()
endforeach()

# The ThreadSanitizer pass's GoogleTest filters, as the regular expressions CTest matches names with.
include(${ENGINE_SOURCE_DIR}/cmake/Engine.cmake)
set(filters
  "AudioReader.*|AudioReader.Reads|1"
  "AudioReader.*|AudioReaderX.Reads|0"
  "AudioReader.*|Inst/AudioReader.Reads/0|0"
  "FileWriter.Callers*:FileWriter.Stale*|FileWriter.StaleTemporaries|1"
  "FileWriter.Callers*:FileWriter.Stale*|FileWriter.ALink|0"
  "Pf?est.Case|PfTest.Case|1"
  "Pf?est.Case|PfTest.Cases|0")
foreach(entry IN LISTS filters)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 filter)
  list(GET entry 1 name)
  list(GET entry 2 expected)
  engine_gtest_filter_regex(regex "${filter}")
  set(matches 0)
  if(name MATCHES "${regex}")
    set(matches 1)
  endif()
  if(NOT matches EQUAL expected)
    list(APPEND failures "filter ${filter} (${regex}) on ${name}: ${matches}, expected ${expected}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
