# What keeps a clean build short (bench/build-time.sh prints its processor time).
#
# Most of the build used to go into work repeated in every file: parsing the same third-party
# headers (Qt, nlohmann-json, spdlog and fmt, cpp-httplib, GoogleTest), instantiating the same
# templates and compiling them again at -O2 (json's parser and serializer, gtest's printers, Qt's
# containers), and compiling fmt's whole formatting engine in every file that logs. Three measures:
#
# 1. Precompiled headers. Each target takes one of five sets, one per layer of dependencies, each
#    built once and shared:
#      core      the standard library, QtCore, nlohmann-json, spdlog/fmt   platform .. db, archive
#      web       core + cpp-httplib                                       web, emulator, download
#      ui        web + the Qt widgets in common use                       ui, shell, the program
#      test      web + GoogleTest                                         core test programs
#      test_gui  ui + GoogleTest                                          widget test programs
#    Only third-party headers go in (and cmake/pch/FmtInstances.h), so that editing a project
#    header never rebuilds a set. A set is made by a small target of its own (tenrik_pch_<set>)
#    with the fewest compile definitions: gcc takes a precompiled header only when every
#    definition it was made with is given the same way to the file that uses it; definitions
#    that only the user has are fine unless a header in the set looks at them (QT_TESTCASE_BUILDDIR,
#    set per folder by Qt6::Test and read by <QTest>, keeps <QTest> out). When a set does not fit,
#    gcc says so (-Winvalid-pch, added by CMake) and parses the headers itself; under
#    TENRIK_WERROR that fails the build, so CI notices a set that stopped fitting.
# 2. fmt's formatting engine is taken from libfmt (cmake/pch/FmtInstances.h, part of every set).
# 3. Unity builds: a target's files are compiled in batches of TENRIK_UNITY_BATCH, one file
#    including the others, so the templates they share are instantiated and compiled once per
#    batch. Files of a batch share one scope: two files of a target that define a helper of the
#    same name in an anonymous namespace (or where one's using-declaration hides the other's name)
#    cannot share a batch. Such a file is compiled on its own: name it after SEPARATE in the
#    target's tenrik_library() or tenrik_test() call (or rename the helper).
#
# Headers the file does not include itself are visible through the set and the batch: code must
# still include what it uses. -DTENRIK_PCH=OFF -DTENRIK_UNITY=OFF compiles each file plainly,
# which shows what is missing and suits a long session of editing one file (a batch of eight
# files is recompiled for a change in any of them).
#
# gcc 12 loses the system-header mark of the headers it reads from a precompiled header, so its
# middle-end warnings inside libstdc++ (the well-known false -Warray-bounds on std::string
# concatenation, and -Wstringop-overflow on the same) are reported as ours; these two are off
# while precompiled headers are on.
#
# tenrik_speed_up(<set> <targets>...)  gives the targets the set and compiles them in batches.

option(TENRIK_PCH "Precompile the third-party headers (cmake/TenrikBuildSpeed.cmake)" ON)
option(TENRIK_UNITY "Compile each target's files in batches (cmake/TenrikBuildSpeed.cmake)" ON)
set(TENRIK_UNITY_BATCH 8 CACHE STRING "Files per batch of a unity build")

set(TENRIK_PCH_CORE
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstdio> <cstdlib>
  <cstring> <deque> <exception> <filesystem> <fstream> <functional> <map> <memory> <mutex>
  <optional> <set> <sstream> <stdexcept> <string> <string_view> <system_error> <thread>
  <unordered_map> <utility> <variant> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo>
  <QObject> <QPointer> <QProcess> <QString> <QStringList> <QThread> <QThreadPool> <QTimer>
  <QUrl> <QVariant>
  <nlohmann/json.hpp> <spdlog/spdlog.h> <fmt/format.h>
  ${CMAKE_CURRENT_LIST_DIR}/pch/FmtInstances.h)
set(TENRIK_PCH_WEB ${TENRIK_PCH_CORE} <httplib.h>)
set(TENRIK_PCH_UI ${TENRIK_PCH_WEB}
  <QAbstractButton> <QApplication> <QButtonGroup> <QCheckBox> <QComboBox> <QDialog> <QEvent>
  <QFrame> <QGuiApplication> <QHBoxLayout> <QIcon> <QImage> <QKeyEvent> <QLabel> <QLineEdit>
  <QListWidget> <QMouseEvent> <QPainter> <QPixmap> <QPushButton> <QScreen> <QStackedWidget>
  <QTextEdit> <QToolButton> <QVBoxLayout> <QWidget>)
set(TENRIK_PCH_TEST ${TENRIK_PCH_WEB} <gtest/gtest.h>)
set(TENRIK_PCH_TEST_GUI ${TENRIK_PCH_UI} <gtest/gtest.h>)

# The link targets that give each set its include folders and its (fewest) definitions.
set(TENRIK_PCH_CORE_LIBS Qt6::Core nlohmann_json::nlohmann_json spdlog::spdlog fmt::fmt)
set(TENRIK_PCH_WEB_LIBS ${TENRIK_PCH_CORE_LIBS} PkgConfig::HTTPLIB)
set(TENRIK_PCH_UI_LIBS ${TENRIK_PCH_WEB_LIBS} Qt6::Widgets)
set(TENRIK_PCH_TEST_LIBS ${TENRIK_PCH_WEB_LIBS} GTest::gtest)
set(TENRIK_PCH_TEST_GUI_LIBS ${TENRIK_PCH_UI_LIBS} GTest::gtest)

# Line tables only for the test programs (tests/CMakeLists.txt), in the build that has debug
# information.
set(TENRIK_TEST_DEBUG_INFO $<$<AND:$<CONFIG:RelWithDebInfo>,$<COMPILE_LANGUAGE:CXX>>:-g1>)

if(TENRIK_PCH)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-array-bounds> $<$<COMPILE_LANGUAGE:CXX>:-Wno-stringop-overflow>)
  endif()
  set(main ${CMAKE_BINARY_DIR}/pch/main.cpp)
  file(CONFIGURE OUTPUT ${main} CONTENT "int main() { return 0; }\n")
  foreach(set core web ui test test_gui)
    string(TOUPPER ${set} SET)
    # An executable, so that it is compiled with the flags of the programs and libraries alike
    # (all of them are position-independent here); it is never run.
    add_executable(tenrik_pch_${set} ${main})
    set_target_properties(tenrik_pch_${set} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(tenrik_pch_${set} PRIVATE ${TENRIK_PCH_${SET}_LIBS})
    target_precompile_headers(tenrik_pch_${set} PRIVATE ${TENRIK_PCH_${SET}})
    if(set MATCHES "^test")
      target_compile_options(tenrik_pch_${set} PRIVATE ${TENRIK_TEST_DEBUG_INFO})
    endif()
  endforeach()
endif()

# In a batch the target's own files are included by the batch file, so gcc takes them for headers
# and warns of every type that holds a type of the file's anonymous namespace (a fault only in a
# header that several files include; here each file is included once).
if(TENRIK_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

function(tenrik_speed_up set)
  foreach(target ${ARGN})
    if(TENRIK_PCH)
      target_precompile_headers(${target} REUSE_FROM tenrik_pch_${set})
    endif()
    if(TENRIK_UNITY)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON
        UNITY_BUILD_BATCH_SIZE ${TENRIK_UNITY_BATCH})
    endif()
  endforeach()
endfunction()

# tenrik_separate(<files>...): compiled on their own, outside the batches (relative to the
# calling folder).
function(tenrik_separate)
  if(ARGN)
    set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
