# Test binaries are Windows programs: CTest runs them through Wine with the
# build tree's own prefix. Discovery happens at test time (PRE_TEST), so the
# build itself never starts Wine.
include(GoogleTest)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VELMOR_WINE /usr/lib/wine/wine64)
  set(VELMOR_WINEARCH win64)
else()
  set(VELMOR_WINE /usr/lib/wine/wine)
  set(VELMOR_WINEARCH win32)
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-env.sh.in ${CMAKE_BINARY_DIR}/wine-env.sh @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
set(VELMOR_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run.sh)

# velmor_add_gtest(<name> SOURCES ... [LIBS ...])
# One GoogleTest binary for one area, with the shared test main.
function(velmor_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE velmor_test_main ${T_LIBS})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 LABELS ${name})
endfunction()

# Wine's heap checking: freed blocks are filled and the heap is checked on
# each call, so a use after free faults (or is reported) at once instead of
# reading what happens to be left there. A test run this way fails on any
# report of a damaged heap or a page fault.
set(VELMOR_WINE_HEAP_CHECK ENVIRONMENT "WINEDEBUG=-all,err+module,warn+heap"
    FAIL_REGULAR_EXPRESSION "err:heap|warn:heap|[Pp]age fault")

# velmor_add_host_gtest(<name> SOURCES ... [LIBS ...] [RESOURCE_LOCK lock]
#                       [HEAP_CHECK])
# A test binary of a host: the shared main without the library's internals.
# HEAP_CHECK runs its tests under Wine's heap checking.
function(velmor_add_host_gtest name)
  cmake_parse_arguments(T "HEAP_CHECK" "RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE velmor_host_test_main ${T_LIBS})
  set(lock)
  if(T_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  set(heap)
  if(T_HEAP_CHECK)
    set(heap ${VELMOR_WINE_HEAP_CHECK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 LABELS ${name} ${lock} ${heap})
endfunction()

# velmor_copy_built_files(<consumer> <target> <destination> [<target> <destination>]...)
# Places each target's built file at its destination (an absolute path) as
# an output of the build that depends on that file: whenever a target is
# built again, its copy is made again before <consumer> counts as built, so
# a test that runs the copy runs the program just built (a step tied to
# the consumer's own link would run only when the consumer relinks). A
# test "<consumer>.CopiesAreTheBuiltFiles" compares each copy with its
# original.
function(velmor_copy_built_files consumer)
  set(copies)
  set(compared)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs target destination)
    get_filename_component(folder ${destination} DIRECTORY)
    add_custom_command(OUTPUT ${destination}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
                       COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${destination}
                       DEPENDS ${target}
                       COMMENT "Placing ${target} at ${destination}"
                       VERBATIM)
    list(APPEND copies ${destination})
    list(APPEND compared "$<TARGET_FILE:${target}>=${destination}")
  endwhile()
  add_custom_target(${consumer}_built_files ALL DEPENDS ${copies})
  add_dependencies(${consumer} ${consumer}_built_files)
  string(REPLACE ";" "|" compared "${compared}")
  add_test(NAME ${consumer}.CopiesAreTheBuiltFiles
           COMMAND ${CMAKE_COMMAND} "-DPAIRS=${compared}"
                   -P ${PROJECT_SOURCE_DIR}/cmake/CompareBuiltFiles.cmake)
  set_tests_properties(${consumer}.CopiesAreTheBuiltFiles PROPERTIES LABELS ${consumer})
endfunction()

# velmor_add_own_prefix_test(<name> <program target> <label> [<argument>...])
# Runs the whole test program (or what the arguments choose of it) as one
# test in a Wine prefix of its own (with its own server, on the session's
# display), for tests of what a program leaves in the user's folders, which
# tests of the session's prefix share.
function(velmor_add_own_prefix_test name program label)
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/fixtures/privatesession/own-prefix-run.sh
                   ${VELMOR_WINE} ${CMAKE_CURRENT_BINARY_DIR}/${name}-session
                   $<TARGET_FILE:${program}> ${ARGN})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS ${label})
endfunction()

# The ANSI code pages 950 and 949 for tests of what depends on the code page
# (product folder names). Wine takes a process's ANSI code page from its Unix
# locale, and a process it starts inherits it; the locales are generated into
# the build tree and named by LOCPATH, so nothing on the machine changes.
set(VELMOR_TEST_LOCALES ${CMAKE_BINARY_DIR}/locales)
set(VELMOR_TEST_CODE_PAGES 950 949)
set(VELMOR_TEST_LOCALE_950 zh_TW)
set(VELMOR_TEST_LOCALE_949 ko_KR)
set(locale_files)
foreach(code_page ${VELMOR_TEST_CODE_PAGES})
  set(locale ${VELMOR_TEST_LOCALE_${code_page}})
  set(out ${VELMOR_TEST_LOCALES}/${locale}.UTF-8)
  # localedef reports warnings of the locale's sources with a failure status
  # while still writing the locale: what counts is the file it writes.
  add_custom_command(OUTPUT ${out}/LC_CTYPE
                     COMMAND sh -c "localedef -c -i ${locale} -f UTF-8 '${out}' >/dev/null 2>&1; test -s '${out}/LC_CTYPE'"
                     COMMENT "Generating the locale ${locale}.UTF-8 for the code page tests"
                     VERBATIM)
  list(APPEND locale_files ${out}/LC_CTYPE)
endforeach()
add_custom_target(velmor_test_locales ALL DEPENDS ${locale_files})

# velmor_add_code_page_runs(<target> <gtest filter> [<test command and arguments>...])
# The target's tests that the filter names, once more under each of those
# code pages, as tests <target>.CodePage950 and <target>.CodePage949. The
# run names its code page in VELMOR_TEST_ANSI_CODE_PAGE, so that a test can
# check it got it. Without a command the target runs as a test binary;
# "@CODE_PAGE@" in the command stands for the run's code page.
function(velmor_add_code_page_runs target filter)
  foreach(code_page ${VELMOR_TEST_CODE_PAGES})
    set(command ${ARGN})
    if(NOT command)
      set(command ${target})
    endif()
    string(REPLACE "@CODE_PAGE@" ${code_page} command "${command}")
    set(name ${target}.CodePage${code_page})
    add_test(NAME ${name} COMMAND ${command} --gtest_filter=${filter})
    set_tests_properties(${name} PROPERTIES
      LABELS ${target} TIMEOUT 600 SKIP_RETURN_CODE 77
      ENVIRONMENT "LC_ALL=${VELMOR_TEST_LOCALE_${code_page}}.UTF-8;LOCPATH=${VELMOR_TEST_LOCALES};VELMOR_TEST_ANSI_CODE_PAGE=${code_page}")
  endforeach()
  add_dependencies(${target} velmor_test_locales)
endfunction()
