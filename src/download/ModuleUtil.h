#pragma once
// Runtime modules (such as DirectX 9) that emulators need installed in Windows, which here is
// the program's Wine prefix: the process-wide module list, detection (the uninstall entries of
// the prefix's registry, the DirectX 9 files in its Windows folder), the modules an emulator
// still lacks, the download task of a module, and the run of a downloaded installer.
// Static members only. The list is filled once (start-up task) and read from any thread; the
// detections may run on any thread; installModule blocks its thread (the download worker's)
// while the installer runs.
#include "db/Emulator.h"
#include "download/DownloadTask.h"
#include "download/RuntimeModule.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ModuleUtil
{
public:
    ModuleUtil() = delete;

    static constexpr int32_t NOT_INSTALLED = 0;
    static constexpr int32_t INSTALLING = 1;
    static constexpr int32_t INSTALLED = 2;
    // The detection name that means the DirectX 9 file check instead of a registry search.
    static constexpr const char *DIRECTX9 = "DirectX9c x86";

    // Replaces the module list (the start-up task fills it once from the service).
    static void setModules(const std::vector<apifox::ModuleItem> &modules);
    // The list in service order; its entries carry the live install state.
    static std::vector<std::shared_ptr<RuntimeModule>> modules();
    // The entry with the id; empty when the list has none.
    static std::shared_ptr<RuntimeModule> findModule(int64_t id);

    // Empty: false. DIRECTX9: isDirectX9Installed. Otherwise whether the display name of an
    // uninstall entry matches the name as a regular expression, in the 32-bit view and, on a
    // 64-bit processor, in the 64-bit view.
    static bool isInstalled(const std::string &name);
    // d3dx9_24.dll to d3dx9_43.dll all present in the Windows folder's SysWOW64 (names compared
    // ignoring case, as Windows does).
    static bool isDirectX9Installed();
    // isInstalled of the record's reg_name (false without one).
    static bool isModuleInstalled(const apifox::ModuleItem &module);

    // Whether the emulator lacks a module: each dependency entry of its library row is a list of
    // alternative module ids joined by "|"; the entry is satisfied by the first listed, installed
    // alternative; otherwise the last alternative, when listed, is the missing module. An
    // alternative that is no decimal number counts as not listed. The row is the caller's read,
    // so a read that failed is told there, never taken for "nothing missing".
    static bool hasMissingDependency(const db::Emulator &emulator);
    // Appends a copy of each missing module's record; true when it appended any.
    static bool getMissingDependencies(const db::Emulator &emulator, std::vector<apifox::ModuleItem> &missing);

    // A new task (next task id, the module's name) with the module's item. GUI thread.
    static DownloadTaskPtr createDownloadTask(const apifox::ModuleItem &module);

    // Runs the downloaded installer (exe_name in the scratch folder, params as its arguments,
    // under Wine for a Windows program) and detects the module again afterwards. True when the
    // module is installed afterwards (or was already). On failure `why`, when given, receives
    // a reason for the user when one is known (no Wine, no installer, time-out). When `stopped`
    // answers true (asked while the installer runs: a quit) the installer is ended and the
    // answer is false with no reason; the next start runs it again.
    static bool installModule(RuntimeModule &module, std::wstring *why = nullptr,
                              const std::function<bool()> &stopped = {});

    // How long installModule waits for the installer to end, in milliseconds (15 minutes); it
    // is ended when the time runs out. (Starting is synchronous here: a program that cannot be
    // started fails at once.)
    static std::atomic<int> runTimeoutMs;

    // The Windows folder of the prefix the installers run in ("<prefix>/drive_c/windows").
    static std::wstring windowsDir();
};
