# Writes the build identification that TkUtil compiles in: the source revision and its commit time.
# Run by every build (cmake -DSOURCE_DIR=<tree> -DOUTPUT=<header> -P BuildInfo.cmake); the header
# is rewritten only when the revision changed, so an unchanged tree rebuilds and relinks nothing.
# Without git (a source archive) the revision is 0000000 and the time is that of the first build.
execute_process(COMMAND git rev-parse --short=7 HEAD
  WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_VARIABLE id OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed OR NOT id)
  if(EXISTS ${OUTPUT})
    return()
  endif()
  set(id 0000000)
  string(TIMESTAMP time "%Y-%m-%d %H:%M:%S")
else()
  execute_process(COMMAND git log -1 --format=%cd "--date=format-local:%Y-%m-%d %H:%M:%S"
    WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(content "#define TENRIK_BUILD_ID \"${id}\"\n#define TENRIK_BUILD_TIME \"${time}\"\n")
set(previous "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
endif()
if(NOT previous STREQUAL content)
  file(WRITE ${OUTPUT} "${content}")
endif()
