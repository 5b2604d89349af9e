# Windows programs of our own source, built with Debian's mingw-w64 cross compilers, and the
# ctest fixture that gives Wine tests a prefix and a display.
#
# tenrik_windows_program(<target> ARCH <x86_64|i686> SOURCES <files>...
#                        [GUI] [LIBS <mingw libraries>...] [DEFINITIONS <NAME[=value]>...]
#                        [INCLUDES <folders>...])
#   Builds <target>.exe as a static Unicode program (-municode -static: the entry point is
#   wmain, or wWinMain with GUI, which links with -mwindows and has no console). Sources are C++20
#   (.cpp) or C (.c), relative to the calling folder. LIBS are plain library names ("comctl32").
#   The program lands at a fixed place, ${CMAKE_BINARY_DIR}/windows/<target>.exe, which is also
#   the target's property TENRIK_EXE:
#       tenrik_windows_program(fake_emulator ARCH x86_64 SOURCES FakeEmulator.cpp)
#       add_dependencies(my_tests fake_emulator)
#       target_compile_definitions(my_tests PRIVATE
#         FAKE_EMULATOR="$<TARGET_PROPERTY:fake_emulator,TENRIK_EXE>")
#   The program is built with ALL, so the test scripts' full build brings it up to date.
#   i686 programs build everywhere but only run where the kernel runs 32-bit programs
#   (Wine::start then fails with "this machine cannot run 32-bit windows programs").
#
# Wine tests (the fixture)
#   tenrik_wine_fixture() (called once, in tests/) adds the ctest fixture "tenrik_wine": a setup
#   test that makes, for each run of ctest, a fresh folder ${CMAKE_BINARY_DIR}/test-tmp/wine/run-<id
#   of that ctest process> with a prefix (prefix/, through the program's own Wine layer) and an
#   Xvfb on a free display (its number in the file "display"), and a cleanup test that ends the
#   prefix's wineserver and the Xvfb and removes the folder. Runs of ctest side by side in one
#   build folder thus never share a prefix, and one's setup or cleanup never ends or removes
#   what the other's tests use (tests/support/wine/WineRunDir.h).
#   A test that uses Wine requires the fixture and gets TENRIK_TEST_WINE_DIR in its environment:
#     - GoogleTest programs: tenrik_test(<target> DIR <folder> LIBS ... WINE); in the test,
#       `tenrik::test::WineTestEnv::setUp()` (tests/support/WineTestEnv.h) points the Wine
#       layer at the fixture's prefix and DISPLAY at its Xvfb.
#     - other tests: tenrik_wine_test_properties(<test names>...).
#   Within one run, Wine tests share the resource lock "tenrik_wine_prefix": waiting for the
#   prefix's wineserver (registry writes) must not wait for another test's programs, and a test
#   that ends the prefix's programs must not end another's. The lock passes on when a test's
#   process ends, a few seconds before its wineserver does: WineTestEnv::setUp waits for that
#   end first.

find_program(TENRIK_MINGW_X86_64 x86_64-w64-mingw32-g++-posix)
find_program(TENRIK_MINGW_I686 i686-w64-mingw32-g++-posix)
find_program(TENRIK_MINGW_X86_64_C x86_64-w64-mingw32-gcc-posix)
find_program(TENRIK_MINGW_I686_C i686-w64-mingw32-gcc-posix)

function(tenrik_windows_program target)
  cmake_parse_arguments(ARG "GUI" "ARCH" "SOURCES;LIBS;DEFINITIONS;INCLUDES" ${ARGN})
  if(ARG_ARCH STREQUAL "x86_64")
    set(cxx ${TENRIK_MINGW_X86_64})
    set(cc ${TENRIK_MINGW_X86_64_C})
  elseif(ARG_ARCH STREQUAL "i686")
    set(cxx ${TENRIK_MINGW_I686})
    set(cc ${TENRIK_MINGW_I686_C})
  else()
    message(FATAL_ERROR "tenrik_windows_program(${target}): ARCH must be x86_64 or i686")
  endif()
  if(NOT cxx OR NOT cc)
    message(FATAL_ERROR "tenrik_windows_program(${target}): the ${ARG_ARCH} mingw-w64 compilers "
                        "are missing; scripts/setup.sh installs them")
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "tenrik_windows_program(${target}): no SOURCES")
  endif()

  set(outdir ${CMAKE_BINARY_DIR}/windows)
  set(objdir ${CMAKE_BINARY_DIR}/windows/${target}.obj)
  set(exe ${outdir}/${target}.exe)
  set(flags -municode -O2 -Wall -Wextra -DUNICODE -D_UNICODE)
  if(TENRIK_WERROR)
    list(APPEND flags -Werror)
  endif()
  foreach(d ${ARG_DEFINITIONS})
    list(APPEND flags -D${d})
  endforeach()
  foreach(i ${ARG_INCLUDES})
    get_filename_component(i ${i} ABSOLUTE)
    list(APPEND flags -I${i})
  endforeach()
  set(launcher)
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    set(launcher ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()

  # One compile step per source, with its header dependencies, then one link.
  set(objects)
  foreach(src ${ARG_SOURCES})
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(name ${src} NAME)
    set(obj ${objdir}/${name}.o)
    if(name MATCHES "\\.c$")
      set(compiler ${cc})
      set(std -std=c11)
    else()
      set(compiler ${cxx})
      set(std -std=c++20)
    endif()
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
      COMMAND ${launcher} ${compiler} ${std} ${flags} -MD -MF ${obj}.d -c ${abs} -o ${obj}
      DEPENDS ${abs}
      DEPFILE ${obj}.d
      COMMENT "Compiling ${name} for Windows (${ARG_ARCH})"
      VERBATIM)
    list(APPEND objects ${obj})
  endforeach()

  set(linkflags -municode -static)
  if(ARG_GUI)
    list(APPEND linkflags -mwindows)
  endif()
  set(libs)
  foreach(l ${ARG_LIBS})
    list(APPEND libs -l${l})
  endforeach()
  add_custom_command(OUTPUT ${exe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
    COMMAND ${cxx} ${linkflags} -o ${exe} ${objects} ${libs}
    DEPENDS ${objects}
    COMMENT "Linking Windows program ${target}.exe (${ARG_ARCH})"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${exe})
  set_target_properties(${target} PROPERTIES TENRIK_EXE ${exe})
endfunction()

set(TENRIK_WINE_TEST_DIR ${CMAKE_BINARY_DIR}/test-tmp/wine)

function(tenrik_wine_fixture)
  add_executable(tenrik_wine_fixture ${PROJECT_SOURCE_DIR}/tests/support/wine/WineFixture.cpp)
  target_link_libraries(tenrik_wine_fixture PRIVATE tenrik_platform)
  tenrik_speed_up(core tenrik_wine_fixture)
  add_test(NAME tenrik_wine_setup
    COMMAND $<TARGET_FILE:tenrik_wine_fixture> setup ${TENRIK_WINE_TEST_DIR})
  add_test(NAME tenrik_wine_cleanup
    COMMAND $<TARGET_FILE:tenrik_wine_fixture> cleanup ${TENRIK_WINE_TEST_DIR})
  # Creating a prefix takes half a minute, more on a loaded machine.
  set_tests_properties(tenrik_wine_setup PROPERTIES FIXTURES_SETUP tenrik_wine TIMEOUT 900)
  set_tests_properties(tenrik_wine_cleanup PROPERTIES FIXTURES_CLEANUP tenrik_wine TIMEOUT 300)
endfunction()

# The test properties every Wine test carries (for gtest_discover_tests' PROPERTIES and for
# set_tests_properties).
set(TENRIK_WINE_TEST_PROPERTIES
  FIXTURES_REQUIRED tenrik_wine
  RESOURCE_LOCK tenrik_wine_prefix
  ENVIRONMENT TENRIK_TEST_WINE_DIR=${TENRIK_WINE_TEST_DIR})

function(tenrik_wine_test_properties)
  set_tests_properties(${ARGN} PROPERTIES ${TENRIK_WINE_TEST_PROPERTIES})
endfunction()
