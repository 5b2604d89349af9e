// The whole update road but the program's end: the offered installer is downloaded through the
// queue from the test service and started under Wine, and only then does the dialog end the
// program, with 0.
#include <gtest/gtest.h>

#include "support/GuiTestEnv.h"
#include "support/TestService.h"
#include "support/WineTestEnv.h"

#include "app/TkUtil.h"
#include "common/FileUtil.h"
#include "common/StrUtil.h"
#include "download/DownloadMgr.h"
#include "records/UpdateInfo.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/update/UpdateDialog.h"

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

TEST(UpdateWine, TheDownloadedInstallerRunsUnderWineAndThenTheProgramEndsWithZero)
{
    guitest::ensureEnvironment();
    ASSERT_TRUE(tenrik::test::WineTestEnv::setUp());
    DownloadMgr::create();
    FileUtil::clearDir(TkUtil::tmpDir);
    tenrik::test::TestService service;
    service.addDiskFile("/download/TenrikSetup-1.0.7.exe", TENRIK_FAKE_INSTALLER);

    apifox::UpdateInfo info;
    info.version = "1.0.7";
    info.description = "新版本";
    info.downloadurl = service.url() + "/download/TenrikSetup-1.0.7.exe";
    std::optional<int> exitCode;
    UpdateDialog dialog(info);
    dialog.exitProgram = [&](int code) { exitCode = code; };
    dialog.show();
    dialog.findChild<ProgressButton *>("btnOk")->click();

    ASSERT_TRUE(guitest::spinUntil([&] { return exitCode.has_value(); }, 120000));
    EXPECT_EQ(*exitCode, 0);
    const fs::path installer = fs::path(StrUtil::wideToUtf8(TkUtil::tmpDir)) / "TenrikSetup-1.0.7.exe";
    EXPECT_EQ(fs::file_size(installer), fs::file_size(TENRIK_FAKE_INSTALLER)) << "the complete file was started";
    // The installer ran in its own folder (it leaves a note there).
    EXPECT_TRUE(guitest::spinUntil([&] { return fs::exists(installer.parent_path() / "installer-ran.txt"); }, 60000));
}
