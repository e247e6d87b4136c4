# cmake -DOBJCOPY=<objcopy> -DOBJDUMP=<objdump> -DSTRIP=<strip> -DBINARY=<file>
#       -P SplitDebugInfo.cmake
# Moves the debug information of a freshly linked binary into <file>.debug,
# strips the binary and links it to that file; then prints both sizes.
foreach(tool OBJCOPY OBJDUMP STRIP BINARY)
  if(NOT ${tool})
    message(FATAL_ERROR "SplitDebugInfo.cmake needs -D${tool}=...")
  endif()
endforeach()
set(debug_file "${BINARY}.debug")
get_filename_component(name "${BINARY}" NAME)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: '${ARGN}' failed (${result})")
  endif()
endfunction()

# A binary that carries a debug link was split already (a rerun without a
# new link): splitting it again would leave an empty debug file.
execute_process(COMMAND ${OBJDUMP} -h "${BINARY}" OUTPUT_VARIABLE sections RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${name}: cannot read its sections")
endif()
if(NOT sections MATCHES "[ \t]\\.gnu_debuglink[ \t]")
  run(${OBJCOPY} --only-keep-debug "${BINARY}" "${debug_file}")
  run(${STRIP} --strip-all "${BINARY}")
  run(${OBJCOPY} --add-gnu-debuglink=${debug_file} "${BINARY}")
endif()

function(megabytes file out)
  file(SIZE "${file}" bytes)
  math(EXPR tenths "(${bytes} * 10 + 524288) / 1048576")
  math(EXPR whole "${tenths} / 10")
  math(EXPR fraction "${tenths} % 10")
  set(${out} "${whole}.${fraction} MiB (${bytes} bytes)" PARENT_SCOPE)
endfunction()
megabytes("${BINARY}" shipped)
megabytes("${debug_file}" debug)
message(STATUS "${name}: ${shipped} shipped; debug information ${debug} in ${name}.debug")
