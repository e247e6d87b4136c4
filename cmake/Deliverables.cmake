# What a user gets: the deliverables ship without their debug information.
# Right after linking, the information moves into "<file>.debug" beside the
# binary, which keeps a link to it (name and checksum), so that a crash
# address can still be resolved against the build:
#   <triplet>-addr2line -f -C -e velmor.exe 0x<address>
# finds the debug file through that link. Test flavours and tools keep
# their debug information.

# The binutils of the toolchain's own triplet.
foreach(tool objcopy objdump strip nm addr2line)
  string(TOUPPER ${tool} name)
  find_program(VELMOR_${name} ${MINGW_TRIPLET}-${tool} REQUIRED)
endforeach()

# velmor_ship_stripped(<target>)
function(velmor_ship_stripped target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJCOPY=${VELMOR_OBJCOPY} -DOBJDUMP=${VELMOR_OBJDUMP}
            -DSTRIP=${VELMOR_STRIP}
            -DBINARY=$<TARGET_FILE:${target}>
            -P ${PROJECT_SOURCE_DIR}/cmake/SplitDebugInfo.cmake
    VERBATIM)
endfunction()
