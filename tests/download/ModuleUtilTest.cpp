// Runtime modules without Wine: the DirectX 9 file check, detection by uninstall entries in the
// file-backed registry, and installer runs that cannot install anything (the Wine tests install
// for real).
#include "DownloadTestEnv.h"

#include <QElapsedTimer>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "download/ModuleUtil.h"
#include "platform/RegistryStore.h"

namespace fs = std::filesystem;
using namespace tenrik::test;

namespace {

class ModuleUtilTest : public DownloadTest
{
protected:
    // Builds a record whose name and url come from the id. For example, id 7 gives "module7" and a
    // url ending in "m7.exe", which ModuleListLookups expects back as the task name and file name.
    // Passing std::nullopt as regName leaves the module with no uninstall name to match.
    static apifox::ModuleItem module(int64_t id, std::optional<std::string> regName, std::optional<std::string> exe = {})
    {
        apifox::ModuleItem m;
        m.id = id;
        m.name = "module" + std::to_string(id);
        m.url = "http://127.0.0.1/m" + std::to_string(id) + ".exe";
        m.reg_name = std::move(regName);
        m.exe_name = std::move(exe);
        return m;
    }

    // Converts the wide scratch folder path to UTF-8 and appends the name after a forward slash.
    // Installers, their arguments file and their pid file are all looked for here.
    std::string scratch(const std::string &name) const { return StrUtil::wideToUtf8(TkUtil::tmpDir) + "/" + name; }

    // Writes a shell script with a shebang line and sets mode 0755, so the installer run can start
    // it as a program; without the execute bit the system would refuse to run it.
    void script(const std::string &name, const std::string &body) const
    {
        writeBytes(scratch(name), "#!/bin/sh\n" + body + "\n");
        ::chmod(scratch(name).c_str(), 0755);
    }
};

} // namespace

TEST_F(ModuleUtilTest, DirectX9IsTwentyFilesInTheWindowsFoldersSysWow64)
{
    // Wine writes its folders in lower case; Windows compares names ignoring case.
    const fs::path sysWow64 = tmp.path() / "prefix" / "drive_c" / "windows" / "syswow64";
    // Checked first with no syswow64 folder at all: the answer is false, not an error.
    EXPECT_FALSE(ModuleUtil::isDirectX9Installed()) << "no folder";
    // Writes d3dx9_24.dll to d3dx9_43.dll, twenty files in all. Odd numbers get an upper-case
    // prefix (n = 25 gives "D3DX9_25.dll"), so the check has to match names ignoring case.
    for (int n = 24; n <= 43; ++n)
        writeBytes(sysWow64 / ((n % 2 ? "D3DX9_" : "d3dx9_") + std::to_string(n) + ".dll"), "MZ");
    EXPECT_TRUE(ModuleUtil::isDirectX9Installed());
    // Both answers are true although no uninstall entry exists, so the DIRECTX9 name and a record
    // naming DirectX9c rest on the same file check.
    EXPECT_TRUE(ModuleUtil::isInstalled(ModuleUtil::DIRECTX9));
    EXPECT_TRUE(ModuleUtil::isModuleInstalled(module(1, "DirectX9c x86")));
    // Number 43 is odd, so that file was written as "D3DX9_43.dll".
    fs::remove(sysWow64 / "D3DX9_43.dll");
    EXPECT_FALSE(ModuleUtil::isDirectX9Installed()) << "d3dx9_43.dll missing";
    // The top file is restored before the bottom one is removed, so each check has exactly one
    // file missing.
    writeBytes(sysWow64 / "d3dx9_43.dll", "MZ");
    fs::remove(sysWow64 / "d3dx9_24.dll");
    EXPECT_FALSE(ModuleUtil::isDirectX9Installed()) << "d3dx9_24.dll missing";
}

TEST_F(ModuleUtilTest, DetectionMatchesTheDisplayNamesOfUninstallEntries)
{
    auto &store = platform::RegistryStore::instance();
    const std::string uninstall = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    // A display name under the native Uninstall key.
    ASSERT_TRUE(store.setValue(uninstall + "{VC}", platform::RegValue::string("DisplayName", L"Microsoft Visual C++ 2010 x86")));
    // A second name under the WOW6432Node Uninstall key; finding ".NET Framework 4" shows that
    // both key trees are searched.
    ASSERT_TRUE(store.setValue("HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                               "{NET}",
                               platform::RegValue::string("DisplayName", L".NET Framework 4")));
    // The names are regular expressions: "+" must be escaped, and in the next line "20.." matches
    // "2010".
    EXPECT_TRUE(ModuleUtil::isInstalled("Microsoft Visual C\\+\\+ 2010 x86")) << "the 64-bit view on a 64-bit machine";
    EXPECT_TRUE(ModuleUtil::isInstalled("Microsoft Visual C\\+\\+ 20.. x86"));
    EXPECT_TRUE(ModuleUtil::isInstalled("\\.NET Framework 4"));
    // A leading part of the display name does not match, so the expression has to cover the whole
    // name.
    EXPECT_FALSE(ModuleUtil::isInstalled("Microsoft Visual C"));
    EXPECT_FALSE(ModuleUtil::isInstalled(""));
    // An expression that does not compile answers false, the same as an empty one.
    EXPECT_FALSE(ModuleUtil::isInstalled("(unclosed"));
    // A record without reg_name is never detected; no DirectX files exist here either.
    EXPECT_FALSE(ModuleUtil::isModuleInstalled(module(2, std::nullopt)));
}

TEST_F(ModuleUtilTest, ModuleListLookups)
{
    // setModules replaces the list. findModule returns the entry for an id, or nullptr for an id
    // not in the list, such as 6.
    ModuleUtil::setModules({module(5, "A"), module(7, "B")});
    ASSERT_NE(ModuleUtil::findModule(7), nullptr);
    EXPECT_EQ(ModuleUtil::findModule(7)->record().reg_name, "B");
    EXPECT_EQ(ModuleUtil::findModule(6), nullptr);
    // A fresh entry has no status until one is set.
    EXPECT_FALSE(ModuleUtil::findModule(5)->status().has_value());

    const DownloadTaskPtr task = ModuleUtil::createDownloadTask(module(7, "B"));
    // The task takes the manager's nextTaskId. Its one item gets id 10000 plus the module id (7
    // gives 10007) and the last path part of the url as its file name.
    EXPECT_EQ(task->id, mgr->nextTaskId);
    EXPECT_EQ(task->name, L"module7");
    ASSERT_EQ(task->items.size(), 1u);
    EXPECT_EQ(task->items[0]->id, 10007);
    EXPECT_EQ(task->items[0]->fileName, L"m7.exe");
}

TEST_F(ModuleUtilTest, InstallerRunsThatInstallNothing)
{
    struct Case
    {
        const char *name;
        apifox::ModuleItem record;
        std::function<void()> prepare;
        bool ok;
        std::optional<int32_t> status;
        // Compared as a prefix in the loop; an empty prefix matches any reason.
        std::wstring why; // a prefix of the reason
    };
    // Statuses are INSTALLING when no installer ever ran to its end, and NOT_INSTALLED once one
    // ran but the module is still not detected. Case 1 sets INSTALLED beforehand, so installModule
    // answers true without starting never.exe.
    const std::vector<Case> cases = {
        {"already installed while the program runs: nothing started", module(1, "Anything", "never.exe"),
         [] { ModuleUtil::findModule(1)->setStatus(ModuleUtil::INSTALLED); }, true, ModuleUtil::INSTALLED, L""},
        {"installer missing", module(2, "Two", "missing.exe"), [] {}, false, ModuleUtil::INSTALLING, L"安装程序不存在"},
        {"a Windows installer without Wine", module(3, "Three", "setup.exe"),
         [this] {
             // A minimal PE image: "MZ" at offset 0, the value 0x40 at 0x3c pointing to the
             // "PE\0\0" signature at 0x40. This is enough to be seen as a Windows program that
             // needs Wine.
             std::string pe(512, '\0');
             pe[0] = 'M';
             pe[1] = 'Z';
             pe[0x3c] = 0x40;
             pe.replace(0x40, 4, std::string("PE\0\0", 4));
             writeBytes(scratch("setup.exe"), pe);
         },
         false, ModuleUtil::INSTALLING, L"需要安装 Wine 才能运行安装程序"},
        {"installer ran, module still not found", module(4, "Four", "ok.sh"),
         [this] { script("ok.sh", "echo \"$@\" > \"$(dirname \"$0\")/args.txt\""); }, false, ModuleUtil::NOT_INSTALLED,
         L"安装后仍未检测到组件"},
        {"installer runs too long: ended", module(5, "Five", "hang.sh"), [this] { script("hang.sh", "exec sleep 60"); },
         false, ModuleUtil::INSTALLING, L"安装程序运行超时"},
        {"no exe_name: UNKNOWN in the scratch folder", module(6, "Six"), [] {}, false, ModuleUtil::INSTALLING,
         L"安装程序不存在"},
        {"an exe_name climbing out of the scratch folder is reduced to its name", module(7, "Seven", "../../ok.sh"),
         [this] { script("ok.sh", "true"); }, false, ModuleUtil::NOT_INSTALLED, L"安装后仍未检测到组件"},
    };
    // Records are kept in case order, so index 3 is module 4, the case whose ok.sh writes its
    // arguments out.
    std::vector<apifox::ModuleItem> records;
    for (const Case &c : cases)
        records.push_back(c.record);
    // The second parameter holds a space. It must reach the script as one argument; echo "$@" then
    // prints "/S /D=C:\x y".
    records[3].params = std::vector<std::string>{"/S", "/D=C:\\x y"};
    ModuleUtil::setModules(records);
    // 1500 ms ends hang.sh (sleep 60) quickly. The limit is static and is put back to 900000 after
    // the loop.
    ModuleUtil::runTimeoutMs = 1500;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        // prepare runs after setModules, because case 1 needs findModule(1) to exist.
        c.prepare();
        const std::shared_ptr<RuntimeModule> entry = ModuleUtil::findModule(c.record.id);
        std::wstring why;
        EXPECT_EQ(ModuleUtil::installModule(*entry, &why), c.ok);
        EXPECT_EQ(entry->status(), c.status);
        // rfind(prefix, 0) == 0 holds only when why begins with the expected text.
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << StrUtil::wideToUtf8(why);
    }
    ModuleUtil::runTimeoutMs = 900000;
    // ok.sh writes args.txt next to itself ($(dirname "$0")), so the file shows where the script
    // ran and what it was given.
    EXPECT_EQ(readBytes(scratch("args.txt")), "/S /D=C:\\x y\n") << "the params, in the scratch folder";
    // Case 7's "../../ok.sh" ran the scratch copy; no ok.sh was written or run in the test's
    // temporary folder.
    EXPECT_FALSE(fs::exists(tmp.path() / "ok.sh"));
}

TEST_F(ModuleUtilTest, AStopEndsARunningInstallerAtOnce)
{
    ModuleUtil::setModules({module(8, "Eight", "slow.sh")});
    // exec keeps the shell's pid, so pid.txt names the sleep process that the stop has to end.
    script("slow.sh", "echo $$ > \"$(dirname \"$0\")/pid.txt\"; exec sleep 600");
    const std::shared_ptr<RuntimeModule> entry = ModuleUtil::findModule(8);
    // 60 s is far above the 30 s bound below, so an early return can only come from the stop
    // callback.
    ModuleUtil::runTimeoutMs = 60000;
    QElapsedTimer timer;
    timer.start();
    std::wstring why;
    // Stopped once the installer is under way (the quit of a program that installs a module).
    EXPECT_FALSE(ModuleUtil::installModule(*entry, &why, [this] {
        std::error_code ec;
        // Answers "stop" once pid.txt has content, that is, once the installer is known to be
        // running.
        return fs::file_size(scratch("pid.txt"), ec) > 0 && !ec;
    }));
    const qint64 elapsed = timer.elapsed();
    ModuleUtil::runTimeoutMs = 900000;
    EXPECT_LT(elapsed, 30000) << "the wait ran on to its limit";
    EXPECT_EQ(why, L"") << "a stop is no failure to tell";
    EXPECT_EQ(entry->status(), ModuleUtil::NOT_INSTALLED) << "run again at the next start";
    // The installer was ended, not left behind: its process is soon gone or a zombie.
    const std::string pid = readBytes(scratch("pid.txt"));
    // The pid is cut at the newline that echo adds.
    const std::string statPath = "/proc/" + pid.substr(0, pid.find('\n')) + "/stat";
    EXPECT_TRUE(waitUntil([&] {
        std::ifstream stat(statPath);
        std::string self, name, state;
        // A stat file that cannot be read (the process is gone) or a state field of "Z" counts as
        // ended.
        return !(stat >> self >> name >> state) || state == "Z";
    }, 10000)) << "the installer still runs";
}
