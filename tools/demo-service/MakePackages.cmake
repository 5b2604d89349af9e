# Makes one zip archive per game, emulator and module of the demo data in OUT_DIR.
# Usage: cmake -DDATA_DIR=<data> -DOUT_DIR=<packages> -DEMULATOR_EXE=<exe> -DINSTALLER_EXE=<exe>
#              -P MakePackages.cmake
# EMULATOR_EXE is the fake emulator (a Windows program run under Wine), INSTALLER_EXE the fake
# module installer; both are built from the tests' sources.
set(work ${OUT_DIR}/.work)
file(REMOVE_RECURSE ${work})

function(make_zip archive folder)
  get_filename_component(dir ${archive} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(GLOB_RECURSE entries RELATIVE ${folder} ${folder}/*)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${archive} --format=zip -- ${entries}
                  WORKING_DIRECTORY ${folder} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot make ${archive}")
  endif()
endfunction()

# Games: one small image file named after the game, with the platform's extension.
file(READ ${DATA_DIR}/catalogue.json catalogue)
string(JSON game_count LENGTH ${catalogue} games)
math(EXPR last "${game_count} - 1")
set(extensions 125 nes 121 sfc 120 gba 122 md)
foreach(i RANGE ${last})
  string(JSON id GET ${catalogue} games ${i} gameid)
  string(JSON name GET ${catalogue} games ${i} orgname)
  string(JSON platform GET ${catalogue} games ${i} emulatorid)
  list(FIND extensions ${platform} at)
  math(EXPR at "${at} + 1")
  list(GET extensions ${at} ext)
  set(folder ${work}/game-${id})
  file(MAKE_DIRECTORY ${folder})
  file(WRITE "${folder}/${name}.${ext}" "TENRIK DEMO IMAGE ${id} ${name}\n")
  make_zip(${OUT_DIR}/games/${id}.zip ${folder})
endforeach()

# Emulators: the fake emulator under each package's program name, with a script (fake.ini)
# that opens a window for a few seconds and saves the key configuration, so that a launch
# really runs under Wine and the configuration copied back after the game shows it. The
# default key stores hold the configuration the player starts with.
file(READ ${DATA_DIR}/emulators.json emulators)
string(JSON platforms LENGTH ${emulators} data)
math(EXPR last "${platforms} - 1")
foreach(p RANGE ${last})
  string(JSON platform MEMBER ${emulators} data ${p})
  string(JSON name GET ${emulators} data ${platform} 0 name)
  string(JSON program GET ${emulators} data ${platform} 0 execute 0)
  string(JSON source GET ${emulators} data ${platform} 0 keyconfig 0 source)
  string(JSON target GET ${emulators} data ${platform} 0 keyconfig 0 target)
  set(folder ${work}/emulator-${name})
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${EMULATOR_EXE} ${folder}/${program})
  file(WRITE ${folder}/fake.ini "[run]\r\nwindow=window\r\nwindow_class=TenrikDemoEmulator\r\n"
       "window_title=${name} (Tenrik demo emulator)\r\nsleep=4000\r\nuntil=closed\r\n"
       "[file]\r\n1=${target}|# ${name} keys, saved by the demo emulator\r\n")
  file(WRITE ${folder}/${target} "# ${name} keys\n")
  file(WRITE ${folder}/KeyBoardCfg/${source} "# ${name} keys, keyboard defaults\n")
  file(WRITE ${folder}/GamePadCfg/${source} "# ${name} keys, gamepad defaults\n")
  make_zip(${OUT_DIR}/emulators/${name}.zip ${folder})
endforeach()

# Modules: the fake installer under the module's installer name; run with the module's
# parameters it registers the uninstall entry that the module's detection looks for.
file(READ ${DATA_DIR}/modules.json modules)
string(JSON module_count LENGTH ${modules} data)
math(EXPR last "${module_count} - 1")
foreach(i RANGE ${last})
  string(JSON url GET ${modules} data ${i} url)
  string(JSON exe GET ${modules} data ${i} exe_name)
  get_filename_component(archive ${url} NAME)
  set(folder ${work}/module-${i})
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${INSTALLER_EXE} ${folder}/${exe})
  make_zip(${OUT_DIR}/modules/${archive} ${folder})
endforeach()

file(REMOVE_RECURSE ${work})
file(WRITE ${OUT_DIR}/.stamp "")
