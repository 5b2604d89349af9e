/*
 * Keeps the process-wide module list, detects modules in the Wine prefix, resolves an emulator's
 * dependency entries against the list and runs a module's installer. setModules swaps in a whole
 * new list under g_mutex, and readers copy shared pointers out under the same lock, so an entry a
 * caller holds outlives a later replacement. Detection runs isModuleInstalled, then isInstalled,
 * which uses either a registry search or the DirectX 9 file check. walkMissing and installModule
 * both rely on it. installModule marks the entry INSTALLING, then INSTALLED or NOT_INSTALLED
 * depending on the detection afterwards or a stop.
 */
#include "download/ModuleUtil.h"

#include "app/ThreadCheck.h"
#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "common/RegUtil.h"
#include "common/StrUtil.h"
#include "common/SysUtil.h"
#include "download/DownloadMgr.h"
#include "download/PlainFileName.h"
#include "platform/Process.h"
#include "platform/Wine.h"

#include <QCoreApplication>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <mutex>
#include <set>

// 900000 ms is 15 minutes. It is atomic so that any thread may change it, and installModule reads
// it once per run, when it sets its deadline.
std::atomic<int> ModuleUtil::runTimeoutMs{900000};

namespace {

std::mutex g_mutex; // guards the list (not the entries' state)
std::vector<std::shared_ptr<RuntimeModule>> g_modules;

// How long the prefix's wineserver may take to save the registry after an installer.
constexpr int kServerWaitMs = 60000;
// How often a running installer's wait looks at the stop.
constexpr int64_t kStopLookMs = 100;

// A decimal module id; empty for anything else (such an alternative counts as not listed).
std::optional<int64_t> moduleId(const std::string &text)
{
    // The whole text must be the number: "12" gives 12, but "12a" and "" give nothing.
    int64_t id = 0;
    const char *end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, id);
    if (error != std::errc() || at != end || text.empty())
        return std::nullopt;
    return id;
}

std::wstring lowerAscii(std::wstring text)
{
    // Only A to Z are folded; other characters compare as they are.
    for (wchar_t &c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

// The entry of the folder whose name equals `name` ignoring case; empty when there is none.
std::wstring findIgnoringCase(const std::wstring &folder, const std::wstring &name)
{
    const std::wstring wanted = lowerAscii(name);
    for (const std::wstring &entry : FileUtil::listEntries(folder))
        if (lowerAscii(FileUtil::getFileName(entry)) == wanted)
            return entry;
    return std::wstring();
}

// Walks the dependency entries of the emulator; `onMissing` gets each missing module and
// answers whether to go on.
template <class OnMissing>
bool walkMissing(const db::Emulator &emulator, OnMissing onMissing)
{
    // Example entry "5|7": if module 5 is installed the entry is satisfied. If neither is, module
    // 7's record goes to onMissing. With "5|x" the last alternative is not listed, so the entry is
    // skipped.
    bool found = false;
    for (const std::string &entry : emulator.dependencies) {
        const std::vector<std::string> alternatives = StrUtil::split(entry, "|");
        bool satisfied = false;
        std::shared_ptr<RuntimeModule> last;
        for (const std::string &alternative : alternatives) {
            const std::optional<int64_t> id = moduleId(alternative);
            last = id ? ModuleUtil::findModule(*id) : nullptr;
            if (last && ModuleUtil::isModuleInstalled(last->record())) {
                satisfied = true;
                break;
            }
        }
        // Only the last alternative, when the list has it, stands for the entry.
        if (satisfied || !last)
            continue;
        found = true;
        // A callback answering false ends the walk with true, since a missing module was already
        // found.
        if (!onMissing(last->record()))
            return true;
    }
    return found;
}

} // namespace

void ModuleUtil::setModules(const std::vector<apifox::ModuleItem> &modules)
{
    // The entries are built outside the lock, which is held only for the swap.
    std::vector<std::shared_ptr<RuntimeModule>> entries;
    entries.reserve(modules.size());
    for (const apifox::ModuleItem &module : modules)
        entries.push_back(std::make_shared<RuntimeModule>(module));
    std::lock_guard lock(g_mutex);
    g_modules = std::move(entries);
}

std::vector<std::shared_ptr<RuntimeModule>> ModuleUtil::modules()
{
    std::lock_guard lock(g_mutex);
    // A copy of the vector; the RuntimeModule entries themselves are shared.
    return g_modules;
}

std::shared_ptr<RuntimeModule> ModuleUtil::findModule(int64_t id)
{
    std::lock_guard lock(g_mutex);
    for (const auto &module : g_modules)
        if (module->id() == id)
            return module;
    return nullptr;
}

bool ModuleUtil::isInstalled(const std::string &name)
{
    if (name.empty())
        return false;
    if (name == DIRECTX9)
        return isDirectX9Installed();
    // A first registry search; only on the two architecture codes tested below is a second search
    // made with the other flag value.
    if (RegUtil::isSoftwareInstalled(name, 0x200))
        return true;
    const uint16_t arch = SysUtil::getProcessorArchitecture();
    return (arch == 9 || arch == 6) && RegUtil::isSoftwareInstalled(name, 0x100);
}

bool ModuleUtil::isDirectX9Installed()
{
    // The folder is looked up ignoring case, so any spelling of SysWOW64 counts.
    const std::wstring sysWow64 = findIgnoringCase(windowsDir(), L"SysWOW64");
    if (sysWow64.empty())
        return false;
    std::set<std::wstring> present;
    for (const std::wstring &file : FileUtil::listFiles(sysWow64))
        present.insert(lowerAscii(FileUtil::getFileName(file)));
    // Twenty files, d3dx9_24 to d3dx9_43; one absent file means not installed.
    for (int n = 24; n <= 43; ++n)
        if (!present.count(L"d3dx9_" + std::to_wstring(n) + L".dll"))
            return false;
    return true;
}

bool ModuleUtil::isModuleInstalled(const apifox::ModuleItem &module)
{
    return isInstalled(module.reg_name.value_or(std::string()));
}

bool ModuleUtil::hasMissingDependency(const db::Emulator &emulator)
{
    // Answering false stops at the first missing module.
    return walkMissing(emulator, [](const apifox::ModuleItem &) { return false; });
}

bool ModuleUtil::getMissingDependencies(const db::Emulator &emulator, std::vector<apifox::ModuleItem> &missing)
{
    // Answering true keeps walking, so every missing entry is appended.
    return walkMissing(emulator, [&missing](const apifox::ModuleItem &module) {
        missing.push_back(module);
        return true;
    });
}

// The task id comes from DownloadMgr, so creation is tied to the GUI thread.
DownloadTaskPtr ModuleUtil::createDownloadTask(const apifox::ModuleItem &module)
{
    TK_ASSERT_GUI_THREAD();
    auto task = std::make_shared<DownloadTask>();
    task->id = DownloadMgr::takeNextTaskId();
    task->name = StrUtil::utf8ToWide(module.name);
    task->items.push_back(DownloadMgr::createModuleItem(module));
    return task;
}

bool ModuleUtil::installModule(RuntimeModule &module, std::wstring *why, const std::function<bool()> &stopped)
{
    const apifox::ModuleItem &record = module.record();
    // The cached status and then a fresh detection are checked first, so an installer never runs
    // for a module already present.
    if (module.status() == INSTALLED)
        return true;
    if (isModuleInstalled(record)) {
        module.setStatus(INSTALLED);
        return true;
    }
    module.setStatus(INSTALLING);

    // The installer's name comes from the service: it never leaves the scratch folder.
    std::wstring exe = plainFileName(StrUtil::utf8ToWide(record.exe_name.value_or("UNKNOWN")));
    if (exe.empty())
        exe = L"UNKNOWN";
    const std::string program = StrUtil::wideToUtf8(TkUtil::tmpDir + L"/" + exe);
    const std::vector<std::string> args = record.params.value_or(std::vector<std::string>());

    // Asked before starting, so a failed start can be blamed on a missing Wine or prefix only for
    // Windows programs.
    const bool windowsProgram = platform::Process::isWindowsExecutable(program);
    const platform::Process process = platform::Process::start(program, args, StrUtil::wideToUtf8(TkUtil::tmpDir));
    if (!process) {
        SPDLOG_WARN("start {} fail.", program);
        if (why) {
            // The reasons are tried in order: a missing file, no Wine, a prefix that is not ready,
            // and finally the platform's own error text.
            if (!FileUtil::exists(StrUtil::utf8ToWide(program)))
                *why = QCoreApplication::translate("ModuleUtil", "安装程序不存在").toStdWString();
            else if (windowsProgram && !platform::Wine::installed())
                *why = QCoreApplication::translate("ModuleUtil", "需要安装 Wine 才能运行安装程序").toStdWString();
            else if (windowsProgram && !platform::Wine::prefixReady())
                *why = QCoreApplication::translate("ModuleUtil", "Wine 运行环境准备失败").toStdWString();
            else
                *why = StrUtil::utf8ToWide(platform::Process::lastError());
        }
        return false;
    }
    // In short steps, so that a quit does not wait for the installer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(runTimeoutMs.load());
    platform::Process::WaitResult waited = platform::Process::WaitResult::Timeout;
    while (waited == platform::Process::WaitResult::Timeout) {
        if (stopped && stopped()) {
            process.terminate(1);
            module.setStatus(NOT_INSTALLED);
            SPDLOG_INFO("install module {} stopped", record.name);
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        // Each wait lasts at most 100 ms and never beyond the deadline: with 40 ms left it waits
        // 40. With 15 minutes that is about 9000 waits.
        waited = process.wait(static_cast<int>(std::min<int64_t>(left.count(), kStopLookMs)));
    }
    // Both the deadline and any result other than Ended end the installer and report a time-out.
    if (waited != platform::Process::WaitResult::Ended) {
        process.terminate(1);
        if (why)
            *why = QCoreApplication::translate("ModuleUtil", "安装程序运行超时").toStdWString();
        return false;
    }
    // What the installer wrote reaches the prefix's registry files when its wineserver ends.
    if (windowsProgram && !platform::Wine::waitForServer(kServerWaitMs))
        SPDLOG_WARN("wineserver still running after the installer of {}", record.name);
    // Success is judged by detection, not by how the installer exited.
    if (isModuleInstalled(record)) {
        module.setStatus(INSTALLED);
        SPDLOG_INFO("install module {} success", record.name);
        return true;
    }
    module.setStatus(NOT_INSTALLED);
    SPDLOG_WARN("install module {} fail", record.name);
    if (why)
        *why = QCoreApplication::translate("ModuleUtil", "安装后仍未检测到组件").toStdWString();
    return false;
}

std::wstring ModuleUtil::windowsDir()
{
    return StrUtil::utf8ToWide(platform::Wine::prefix()) + L"/drive_c/windows";
}
