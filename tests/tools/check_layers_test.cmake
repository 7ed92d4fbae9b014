# Runs the layer check on the fixture trees under layers/ and checks each verdict and the
# include path it names. Usage: cmake -DCHECK=<CheckLayers.cmake> -DFIXTURES=<layers/> -P this
cmake_minimum_required(VERSION 3.25)
set(cases
  "clean|0|"
  "direct|1|shell/window_hook.cpp -> <SDL.h>"
  "through_game|1|play/music.cpp -> play/music.h -> platform/audio/fluid/fluid_voice.h -> <fluidsynth.h>"
  "exposed|1|track/planes.cpp -> platform/physics/world.h -> platform/physics/bullet/bullet_world.h -> <btBulletDynamicsCommon.h>"
  "exposed|1|backend's subfolder")
set(failed "")
foreach(c ${cases})
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 tree)
  list(GET parts 1 want_fail)
  list(LENGTH parts n)
  set(want_text "")
  if(n GREATER 2)
    list(GET parts 2 want_text)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURES}/${tree} -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " text "${out}${err}")
  if(rc EQUAL 0)
    set(got_fail 0)
  else()
    set(got_fail 1)
  endif()
  if(NOT got_fail EQUAL want_fail)
    string(APPEND failed "${tree}: exit ${rc}, wanted it to ${want_fail} fail:\n${out}${err}\n")
  elseif(want_text AND NOT text MATCHES "${want_text}")
    string(APPEND failed "${tree}: output does not name '${want_text}':\n${out}${err}\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
message(STATUS "layer check verdicts as expected")
