// The settings' emulator and module pages and an emulator's removal against a library file that
// is read-only, damaged in one table, or held by another program: a page that could not be read
// says so instead of showing no emulators, a removal the file refuses keeps the package and says
// what the file met, and the file's bytes stay as they were.
#include "LibraryCases.h"
#include "ModalDriver.h"
#include "QueueProbe.h"

#include "download/ModuleUtil.h"
#include "ui/base/SignalMgr.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/setting/EmuItemWidget.h"
#include "ui/setting/SettingDialog.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <filesystem>

using namespace tenrik::test;

namespace {

using Texts = std::vector<std::string>;

class SettingLibraryTest : public LibraryCaseTest
{
protected:
    void SetUp() override
    {
        LibraryCaseTest::SetUp();
        ModuleUtil::setModules({missingModule()});
    }
    void TearDown() override
    {
        ModuleUtil::setModules({});
        LibraryCaseTest::TearDown();
    }
    static QListWidget *emulatorRows(SettingDialog &dialog) { return dialog.findChild<QListWidget *>("lstEmu"); }
    // The dialog as it fills both pages shortly after it appears: the emulators first, then the
    // module the test offers.
    static void openPages(SettingDialog &dialog)
    {
        dialog.show();
        ASSERT_TRUE(waitUntil([&] { return dialog.findChild<QListWidget *>("lstModule")->count() == 1; }));
    }
};

} // namespace

TEST_P(SettingLibraryTest, TheEmulatorPageTellsAFailedReadAndAsksAgainWhenShownNext)
{
    if (!enter())
        GTEST_SKIP() << refused();
    const bool read = reads("Emulator");
    SettingDialog dialog;
    openPages(dialog);
    EXPECT_EQ(toasts(), read ? Texts{} : Texts{said("加载失败")});
    EXPECT_TRUE(waitUntil([&] { return emulatorRows(dialog)->count() == (read ? 1 : 0); }));
    if (read) {
        auto *row = qobject_cast<EmuItemWidget *>(emulatorRows(dialog)->itemWidget(emulatorRows(dialog)->item(0)));
        EXPECT_EQ(row->findChild<QLabel *>("lblStatus")->text(), EmuItemWidget::tr("已安装"));
    }

    QTest::mouseClick(dialog.findChild<QPushButton *>("btnEmu"), Qt::LeftButton);
    EXPECT_EQ(toasts(), read ? Texts{} : Texts{said("加载失败")});
    QTest::mouseClick(dialog.findChild<QPushButton *>("btnModule"), Qt::LeftButton);
    EXPECT_TRUE(toasts().empty()) << "the module page reads no library";
    EXPECT_TRUE(bytesKept());
}

TEST_P(SettingLibraryTest, ARemovalTheFileRefusesKeepsThePackageAndSaysWhy)
{
    SettingDialog dialog;
    openPages(dialog);
    ASSERT_TRUE(waitUntil([&] { return emulatorRows(dialog)->count() == 1; }));
    auto *row = qobject_cast<EmuItemWidget *>(emulatorRows(dialog)->itemWidget(emulatorRows(dialog)->item(0)));
    ASSERT_NE(row, nullptr);
    if (!enter())
        GTEST_SKIP() << refused();
    QSignalSpy removed(SignalMgr::instance(), &SignalMgr::emulatorRemoved);
    auto ok = onModal([](QDialog *d) { d->findChild<QMessageBox *>()->button(QMessageBox::Ok)->click(); });
    row->findChild<QToolButton *>("tbRemove")->click();
    EXPECT_TRUE(*ok);
    EXPECT_EQ(toasts(), Texts{said("删除失败")});
    EXPECT_EQ(removed.count(), 0) << "the download record is not marked removed";
    EXPECT_TRUE(std::filesystem::exists(StrUtil::wideToUtf8(emulatorDir) + "/fceux.exe"));
    EXPECT_EQ(row->findChild<QLabel *>("lblStatus")->text(), EmuItemWidget::tr("已安装"));
    EXPECT_TRUE(bytesKept());
}

// The 下载 of an emulator not installed, where the library could not record its package: it is
// refused before anything is fetched, says what the file met, and queues nothing (its end would
// find the row unwritable, and the button would offer the fetch again and again).
TEST_P(SettingLibraryTest, ADownloadTheLibraryCouldNotRecordFetchesNothingAndSaysWhy)
{
    db::Emulator absent = emulator;
    absent.id = 1300001;
    absent.name = "mgba";
    absent.emu_type = 130;
    absent.installed = false;
    absent.download_url = service.url() + "/emu/mgba.zip";
    ASSERT_TRUE(DbUtil::replace(absent).ok());
    SettingDialog dialog;
    openPages(dialog);
    ASSERT_TRUE(waitUntil([&] { return emulatorRows(dialog)->count() == 2; }));
    EmuItemWidget *row = nullptr;
    for (int i = 0; i < emulatorRows(dialog)->count(); ++i) {
        auto *candidate = qobject_cast<EmuItemWidget *>(emulatorRows(dialog)->itemWidget(emulatorRows(dialog)->item(i)));
        if (candidate && candidate->emulator().id == absent.id)
            row = candidate;
    }
    ASSERT_NE(row, nullptr);
    if (!enter())
        GTEST_SKIP() << refused();
    const std::size_t asked = service.requests().size();
    auto *button = row->findChild<ProgressButton *>("btnDownload");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(toasts(), Texts{said("下载失败")});
    EXPECT_EQ(button->taskId, 0);
    EXPECT_EQ(DownloadMgr::findItem(static_cast<int32_t>(absent.emu_type + 1000)), nullptr) << "nothing queued";
    QTest::qWait(200);
    EXPECT_EQ(service.requests().size(), asked) << "nothing fetched";
    EXPECT_EQ(row->findChild<QLabel *>("lblStatus")->text(), EmuItemWidget::tr("未安装"));
    EXPECT_TRUE(bytesKept());
}

INSTANTIATE_TEST_SUITE_P(States, SettingLibraryTest, ::testing::ValuesIn(kLibraryCases), libraryCaseName);
