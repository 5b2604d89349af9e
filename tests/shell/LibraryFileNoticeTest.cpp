// The box the start shows for a library file unfit for use, shown for real: each state of the
// file in its own words with the file's path, in Chinese and in English, and no box for a usable
// or unchecked file.
#include <gtest/gtest.h>

#include "support/GuiTestEnv.h"
#include "ui/ModalDriver.h"
#include "ui/ThemeFiles.h"

#include "db/DbUtil.h"
#include "shell/LibraryFileNotice.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTranslator>

#include <string>

namespace {

using State = DbUtil::FileState;

TEST(LibraryFileNotice, EachStateOfTheFileIsToldInItsOwnWordsWithThePath)
{
    guitest::ensureEnvironment();
    ASSERT_TRUE(tenrik::test::useTheme("night"));
    const std::string path = DbUtil::filePath();
    ASSERT_FALSE(path.empty());
    // The words before the path; none: no box.
    const struct
    {
        State state;
        const char *name;
        std::string chinese;
        std::string english;
    } cases[] = {
        {State::Usable, "usable", {}, {}},
        {State::Unchecked, "unchecked", {}, {}},
        {State::Ruined, "damaged past reading",
         "游戏库文件已损坏，无法读取。游戏库将显示为空，改动不会保存。文件保持原样：\n",
         "The library file is damaged and cannot be read. The library will show empty and changes will not be "
         "saved. The file is left as it is:\n"},
        {State::Damaged, "damaged inside", "游戏库文件已损坏。仍能读出的内容照常显示，改动不会保存。文件保持原样：\n",
         "The library file is damaged. What can still be read is shown, and changes will not be saved. The file "
         "is left as it is:\n"},
        {State::Unwritable, "unwritable", "游戏库文件无法写入，游戏库的改动不会保存：\n",
         "The library file cannot be written; changes to the library will not be saved:\n"},
        {State::Unreadable, "closed to the program",
         "游戏库文件无法打开或读取（权限或磁盘出错）。游戏库将显示为空，改动不会保存。文件保持原样：\n",
         "The library file cannot be opened or read (its permissions, or a disk error). The library will appear "
         "empty and changes will not be saved. The file is left as it is:\n"},
        {State::Busy, "held by another program", "游戏库文件正被其他程序占用，占用期间游戏库的改动无法保存：\n",
         "The library file is in use by another program; changes to the library cannot be saved while it is:\n"},
    };
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/i18n/tk_en.qm")));
    // Outside the loops: a poll that outlives its case never reaches a variable that is gone.
    std::string title;
    std::string text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    for (const bool inEnglish : {false, true}) {
        if (inEnglish)
            QCoreApplication::installTranslator(&english);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inEnglish ? ", in English" : ", in Chinese"));
            title.clear();
            text.clear();
            icon = QMessageBox::NoIcon;
            const std::string &said = inEnglish ? c.english : c.chinese;
            const bool boxed = !said.empty();
            auto ran = tenrik::test::onModal(
                [&](QDialog *dialog) {
                    title = dialog->windowTitle().toStdString();
                    if (auto *box = dialog->findChild<QMessageBox *>()) {
                        text = box->text().toStdString();
                        icon = box->icon();
                    }
                    tenrik::test::acceptBox(dialog);
                },
                boxed ? 10000 : 300);
            LibraryFileNotice::show(c.state);
            if (!boxed) {
                // Past the poll's end: a box would have come by then.
                guitest::spinUntil([] { return false; }, 500);
                EXPECT_FALSE(*ran);
                continue;
            }
            EXPECT_TRUE(*ran);
            EXPECT_EQ(text, said + path);
            EXPECT_EQ(title, inEnglish ? "Error" : "错误");
            EXPECT_EQ(icon, QMessageBox::Critical);
        }
    }
    QCoreApplication::removeTranslator(&english);
}

} // namespace
