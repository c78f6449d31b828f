# cmake -DENGINE=... -DENCODER=... -DDEMO=... -DWORK=... -DOUT=... -P make-intro.cmake
# Runs the demo headless in a scratch home (nothing of the user's is read or written), keeps
# one frame in 4 and encodes those from the level's first frames on.
foreach(var ENGINE ENCODER DEMO WORK OUT)
  if(NOT ${var})
    message(FATAL_ERROR "make-intro.cmake: ${var} is not set")
  endif()
endforeach()
set(every 4)
# The title is up for 60 frames: the clip starts with the level and lasts about 5 s.
set(first 16)
set(last 91)
math(EXPR frames "${last} * ${every}")

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/frames ${WORK}/home/runtime)
foreach(var HOME XDG_CONFIG_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_RUNTIME_DIR)
  set(ENV{${var}} ${WORK}/home)
endforeach()
set(ENV{XDG_RUNTIME_DIR} ${WORK}/home/runtime)
# Silent, and the demo as every headless run plays it.
set(ENV{ALSOFT_DRIVERS} null)
foreach(var DEMO_TOUR DEMO_HELP DEMO_TRACE_AIM DISPLAY WAYLAND_DISPLAY)
  unset(ENV{${var}})
endforeach()

message(STATUS "Drawing ${frames} frames of the demo (log: ${WORK}/engine.log)")
execute_process(COMMAND ${ENGINE} --data ${DEMO} --user ${WORK}/user --frames ${frames}
    --capture ${WORK}/frames/frame.png --capture-every ${every}
  OUTPUT_FILE ${WORK}/engine.log ERROR_FILE ${WORK}/engine.log RESULT_VARIABLE result)
file(STRINGS ${WORK}/engine.log problems REGEX "rror|xception|no title screen")
if(NOT result EQUAL 0 OR problems)
  string(REPLACE ";" "\n" problems "${problems}")
  message(FATAL_ERROR "The demo's frames for the intro could not be drawn (engine exit ${result}):\n${problems}\nSee ${WORK}/engine.log")
endif()

execute_process(COMMAND ${ENCODER} ${WORK}/frames/frame-%05d.png ${first} ${last} 15 480x320 ${OUT}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The intro video ${OUT} could not be encoded (exit ${result})")
endif()
file(SIZE ${OUT} size)
message(STATUS "Made ${OUT} (${size} bytes)")
