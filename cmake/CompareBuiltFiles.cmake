# cmake -DPAIRS=<built>=<copy>|<built>=<copy>... -P CompareBuiltFiles.cmake
# Fails, naming them, when a copy is missing or differs from the built file
# it was made from.
if(NOT PAIRS)
  message(FATAL_ERROR "CompareBuiltFiles.cmake needs -DPAIRS=<built>=<copy>|...")
endif()
string(REPLACE "|" ";" pairs "${PAIRS}")
set(stale)
foreach(pair ${pairs})
  string(FIND "${pair}" "=" at)
  string(SUBSTRING "${pair}" 0 ${at} built)
  math(EXPR from "${at} + 1")
  string(SUBSTRING "${pair}" ${from} -1 copy)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${built}" "${copy}"
                  RESULT_VARIABLE different)
  if(different)
    list(APPEND stale "${copy} (from ${built})")
  endif()
endforeach()
if(stale)
  string(REPLACE ";" "\n  " stale "${stale}")
  message(FATAL_ERROR "copies that are not the built files:\n  ${stale}")
endif()
