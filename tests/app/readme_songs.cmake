# The README's song table is what `zorvane songs --markdown` prints of the shipped catalogue.
# -DZORVANE=program -DREADME=README.md -DWORK=<scratch folder>
execute_process(COMMAND ${ZORVANE} --data-dir ${WORK} songs --markdown
                OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorvane songs --markdown failed (${status})")
endif()
file(READ ${README} readme)
string(FIND "${readme}" "<!-- songs -->\n${table}<!-- /songs -->" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md's song table is out of date: replace it with the output of 'zorvane songs --markdown'")
endif()
