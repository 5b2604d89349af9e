# The build identification compiled into the program: the source revision and the time of the
# build. The time is taken again only when the sources differ from the last configure's (another
# revision, other uncommitted changes), so that configuring unchanged sources again, as the run
# and test scripts do before every build, rebuilds and relinks nothing.
# Sets <id_var> to the seven-character revision (0000000 outside a git checkout) and <time_var>
# to "YYYY-MM-DD hh:mm:ss".
function(tenrik_build_stamp source_dir id_var time_var)
  execute_process(COMMAND git rev-parse --short=7 HEAD
    WORKING_DIRECTORY ${source_dir}
    OUTPUT_VARIABLE id OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT id)
    set(id 0000000)
  endif()
  # The state of the sources: the revision, the changes to tracked files, and the names and
  # contents of the files git does not track yet (ignored ones, such as build folders, aside).
  execute_process(COMMAND git diff HEAD --no-ext-diff --binary
    WORKING_DIRECTORY ${source_dir}
    OUTPUT_VARIABLE changes ERROR_QUIET)
  string(SHA256 state "${id}\n${changes}")
  execute_process(COMMAND git ls-files --others --exclude-standard
    WORKING_DIRECTORY ${source_dir}
    OUTPUT_VARIABLE untracked_names ERROR_QUIET)
  string(SHA256 state "${state}\n${untracked_names}")
  string(REPLACE "\n" ";" untracked_list "${untracked_names}")
  foreach(name IN LISTS untracked_list)
    if(name AND NOT IS_DIRECTORY "${source_dir}/${name}" AND EXISTS "${source_dir}/${name}")
      file(SHA256 "${source_dir}/${name}" content)
      string(SHA256 state "${state}\n${content}")
    endif()
  endforeach()
  if(NOT state STREQUAL "$CACHE{TENRIK_BUILD_STATE}" OR "$CACHE{TENRIK_BUILD_STAMP_TIME}" STREQUAL "")
    string(TIMESTAMP now "%Y-%m-%d %H:%M:%S")
    set(TENRIK_BUILD_STATE "${state}" CACHE INTERNAL "the sources the build time was taken for")
    set(TENRIK_BUILD_STAMP_TIME "${now}" CACHE INTERNAL "the time of the build of those sources")
  endif()
  set(${id_var} "${id}" PARENT_SCOPE)
  set(${time_var} "$CACHE{TENRIK_BUILD_STAMP_TIME}" PARENT_SCOPE)
endfunction()
