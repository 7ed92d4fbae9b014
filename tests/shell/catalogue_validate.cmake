# Runs `zorvane catalogue validate` on copies of the shipped catalogue assets (the command
# rewrites its file) and fails unless it passes and leaves each asset byte for byte as shipped.
# -DZORVANE=program -DASSETS=<repository>/assets -DWORK=<scratch folder>
file(REMOVE_RECURSE ${WORK})
foreach(folder catalogue songs audio)
  file(COPY ${ASSETS}/${folder} DESTINATION ${WORK})
endforeach()
foreach(asset levels.json levels_alternate.json)
  execute_process(COMMAND ${ZORVANE} --data-dir ${WORK}/data catalogue validate ${WORK}/catalogue/${asset}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "catalogue validate failed on ${asset} (${status})")
  endif()
  file(SHA256 ${ASSETS}/catalogue/${asset} shipped)
  file(SHA256 ${WORK}/catalogue/${asset} validated)
  if(NOT shipped STREQUAL validated)
    message(FATAL_ERROR "validating ${asset} changed it: rerun the command on the asset and commit it")
  endif()
endforeach()
message(STATUS "both catalogue assets validate")
