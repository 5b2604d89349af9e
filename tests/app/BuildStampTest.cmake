# The build time compiled into the program follows the sources: configuring unchanged sources
# again keeps it (so nothing is rebuilt), while an edit, a new file or a commit renews it.
# Usage: cmake -DMODULE=<TenrikBuildStamp.cmake> -DWORK=<scratch folder> -P BuildStampTest.cmake
file(REMOVE_RECURSE ${WORK})
set(src ${WORK}/src)
set(bin ${WORK}/bin)
file(MAKE_DIRECTORY ${src})

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${src} RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE err)
  if(failed)
    message(FATAL_ERROR "${ARGN} failed: ${err}")
  endif()
endfunction()
set(git git -c user.name=test -c user.email=test@example.invalid -c commit.gpgsign=false)

file(WRITE ${src}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)\nproject(stamp NONE)\n"
     "include(${MODULE})\ntenrik_build_stamp(\${CMAKE_CURRENT_SOURCE_DIR} id time)\n"
     "file(WRITE \${CMAKE_BINARY_DIR}/stamp \"\${id} \${time}\")\n")
file(WRITE ${src}/.gitignore "/bin/\n")
file(WRITE ${src}/a.cpp "int a;\n")
run(${git} init -q)
run(${git} add -A)
run(${git} commit -q -m one)

# Configures after the clock has moved on; the stamp ("<id> <time>") it took.
function(configure out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
  run(${CMAKE_COMMAND} -S ${src} -B ${bin})
  file(READ ${bin}/stamp stamp)
  set(${out} "${stamp}" PARENT_SCOPE)
endfunction()
function(expect what first second equal)
  if(equal AND NOT first STREQUAL second)
    message(FATAL_ERROR "${what}: the stamp changed from '${first}' to '${second}'")
  elseif(NOT equal AND first STREQUAL second)
    message(FATAL_ERROR "${what}: the stamp stayed '${first}'")
  endif()
endfunction()

configure(first)
# CMake's expressions have no counted repeats: the form, then the length.
string(LENGTH "${first}" length)
if(NOT first MATCHES "^[0-9a-f]+ [0-9]+-[0-9]+-[0-9]+ [0-9]+:[0-9]+:[0-9]+$" OR NOT length EQUAL 27)
  message(FATAL_ERROR "the stamp '${first}' is not a revision and a time")
endif()
configure(again)
expect("configured again without a change" "${first}" "${again}" TRUE)

file(APPEND ${src}/a.cpp "int b;\n")
configure(edited)
expect("a tracked file edited" "${again}" "${edited}" FALSE)
configure(again)
expect("configured again after the edit" "${edited}" "${again}" TRUE)

file(WRITE ${src}/new.cpp "int c;\n")
configure(added)
expect("a new file" "${again}" "${added}" FALSE)
file(WRITE ${src}/new.cpp "int d;\n")
configure(changed)
expect("the new file changed" "${added}" "${changed}" FALSE)

run(${git} add -A)
run(${git} commit -q -m two)
configure(committed)
expect("a commit" "${changed}" "${committed}" FALSE)
string(SUBSTRING "${changed}" 0 7 before)
string(SUBSTRING "${committed}" 0 7 after)
expect("the revision after a commit" "${before}" "${after}" FALSE)
file(REMOVE_RECURSE ${WORK})
