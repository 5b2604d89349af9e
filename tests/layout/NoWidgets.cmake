# Reads the dynamic section of each test program: the core's (CORE) must need no widget or GUI
# library, and the screens' (GUI) must, which shows the reading itself works.
# Run as: cmake -DREADELF=... -DCORE="a;b" -DGUI="c" -P NoWidgets.cmake
function(needed_gui_libs program out)
  execute_process(COMMAND ${READELF} -d ${program} OUTPUT_VARIABLE dyn RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot read ${program}")
  endif()
  string(REGEX MATCHALL "libQt6(Widgets|Gui)[^]]*" libs "${dyn}")
  set(${out} "${libs}" PARENT_SCOPE)
endfunction()

foreach(program IN LISTS CORE)
  needed_gui_libs(${program} libs)
  if(libs)
    message(FATAL_ERROR "${program} links ${libs}")
  endif()
endforeach()
foreach(program IN LISTS GUI)
  needed_gui_libs(${program} libs)
  if(NOT libs)
    message(FATAL_ERROR "${program} links no widget library, so the check reads nothing")
  endif()
endforeach()
