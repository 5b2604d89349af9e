// The feedback dialog: its limits on what the user enters, and the report as the test service
// receives it, with the log tail zipped by the real 7-Zip library.
#include "ModalDriver.h"
#include "ThemeFiles.h"
#include "UiWait.h"
#include "support/GuiTestEnv.h"
#include "support/LogCapture.h"

#include "app/Log.h"
#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "support/TempDir.h"
#include "support/TestService.h"
#include "ui/base/MainWindowRef.h"
#include "ui/feedback/FeedbackDialog.h"
#include "ui/widgets/QtToast.h"
#include "web/ServiceUrls.h"

#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tenrik::test::Fault;
using tenrik::test::readBytes;
using tenrik::test::TempDir;
using tenrik::test::TestService;
using tenrik::test::writeBytes;
namespace endpoint = tenrik::test::endpoint;

namespace {

// Writes a 40×30 image of one colour under `dir`; QImage::save takes the format from the file
// suffix, so the same helper makes png, jpg and bmp files.
QString picture(const TempDir &dir, const std::string &name, QColor colour)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = QString::fromStdString(dir.file(name));
    image.save(path);
    return path;
}

// Points PC_URL at the test service and registers `window` as the main window; the success toast
// is looked for on that window. TearDown undoes both in reverse order.
class FeedbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guitest::ensureEnvironment();
        tenrik::test::useTheme("night");
        m_oldUrl = PC_URL;
        PC_URL = service.url();
        MainWindowRef::set(&window);
    }
    void TearDown() override
    {
        MainWindowRef::set(nullptr);
        PC_URL = m_oldUrl;
    }
    // Makes the dialog's picture chooser answer `files`.
    void choose(FeedbackDialog &d, QStringList files)
    {
        // The chooser's arguments are ignored; the lambda holds its own copy of `files`.
        d.pickFiles = [files](QWidget *, const QString &, const QString &) { return files; };
    }
    // findChildren searches recursively, so toasts placed on nested widgets are counted too.
    static QStringList toastTexts(const QWidget &w)
    {
        QStringList texts;
        for (QtToast *t : w.findChildren<QtToast *>())
            texts << t->text();
        return texts;
    }
    static QString counter(const FeedbackDialog &d)
    {
        return d.findChild<QLabel *>("lblAttachmentCounter")->text();
    }
    // isVisibleTo the parent works even when the dialog is not shown. Each visible slot gives the
    // file name from its "path" property.
    static QStringList visibleSlots(const FeedbackDialog &d)
    {
        QStringList shown;
        for (int i = 1; i <= 3; ++i) {
            auto *slot = d.findChild<QLabel *>(QStringLiteral("lblItem%1").arg(i));
            if (slot->isVisibleTo(slot->parentWidget()))
                shown << QFileInfo(slot->property("path").toString()).fileName();
        }
        return shown;
    }

    TestService service;
    QWidget window;
    TempDir files;

private:
    std::string m_oldUrl;
};

// The log file of the process, written by the program's own log set-up; the previous default
// logger is put back so nothing but the tests writes into it.
std::wstring logFile()
{
    // The static lambda runs once per process, so the log is set up only for the first test that
    // asks for it.
    static const std::wstring path = [] {
        const auto previous = spdlog::default_logger();
        logInit(guitest::home().wfile("logs/tenrik.log"));
        spdlog::set_default_logger(previous);
        return getLogFilePath();
    }();
    return path;
}

} // namespace

// Qt's own picture picker, as the dialog opens it: in the home folder, not the working folder.
TEST_F(FeedbackTest, ThePicturePickerOpensAtHome)
{
    // If home were the working folder, the check below could not tell the two apart.
    ASSERT_NE(QDir::homePath(), QDir::currentPath());
    FeedbackDialog d;
    d.show();
    QString opened;
    auto ran = tenrik::test::onModal([&](QDialog *picker) {
        if (auto *files = qobject_cast<QFileDialog *>(picker))
            opened = files->directory().absolutePath();
        picker->reject();
    });
    // A rejected picker gives an empty list.
    EXPECT_TRUE(d.pickFiles(&d, QStringLiteral("选择图片"), QStringLiteral("*.png")).isEmpty());
    EXPECT_TRUE(*ran);
    EXPECT_EQ(opened.toStdString(), QDir::homePath().toStdString());
}

TEST_F(FeedbackTest, DescriptionStopsAtTwoHundredCharacters)
{
    FeedbackDialog d;
    auto *edit = d.findChild<QTextEdit *>("edtDesc");
    auto *count = d.findChild<QLabel *>("lblDescCounter");
    EXPECT_EQ(count->text(), "0/200");
    edit->setPlainText(QString(199, QChar('a')));
    EXPECT_EQ(count->text(), "199/200");
    edit->moveCursor(QTextCursor::End);
    // After 199 characters, "b" fills the 200th place and "c" is dropped.
    QTest::keyClicks(edit, "bc");
    EXPECT_EQ(edit->toPlainText(), QString(199, QChar('a')) + "b");
    EXPECT_EQ(count->text(), "200/200");
    // Text set by code is cut too: 201 characters leave 200, with the cursor at the end.
    edit->setPlainText(QString(201, QChar('x')));
    EXPECT_EQ(edit->toPlainText().size(), 200);
    EXPECT_EQ(edit->textCursor().position(), 200) << "the cursor goes to the end";
    // A character outside the basic plane is never cut in half.
    edit->setPlainText(QString(199, QChar('a')) + QString::fromUtf8("😀"));
    EXPECT_EQ(edit->toPlainText(), QString(199, QChar('a')));
    EXPECT_EQ(count->text(), "199/200");
    // Pasted rich text arrives as plain text.
    EXPECT_FALSE(edit->acceptRichText());
}

TEST_F(FeedbackTest, ContactNumbersTakeOnlyDigitsUpToTheirLength)
{
    FeedbackDialog d;
    auto *phone = d.findChild<QLineEdit *>("edtPhone");
    auto *qq = d.findChild<QLineEdit *>("edtQQ");
    // Letters are dropped: the 14 digits 13800138000999 are cut to the first 11, 13800138000. The
    // QQ field likewise keeps 11 of 12 digits.
    QTest::keyClicks(phone, "13a8b00138000999");
    EXPECT_EQ(phone->text(), "13800138000");
    QTest::keyClicks(qq, "123456789012");
    EXPECT_EQ(qq->text(), "12345678901");
}

TEST_F(FeedbackTest, ThreeScreenshotsAtMostWithoutDuplicatesOrOversizedFiles)
{
    FeedbackDialog d;
    const QString a = picture(files, "a.png", Qt::red);
    const QString b = picture(files, "b.png", Qt::green);
    const QString c = picture(files, "c.jpg", Qt::blue);
    const QString e = picture(files, "e.bmp", Qt::yellow);
    // big is one byte over kMaxPictureBytes and limit is exactly that size, checking both sides of
    // the bound.
    writeBytes(files.file("big.png"), std::string(FeedbackDialog::kMaxPictureBytes + 1, 'x'));
    writeBytes(files.file("limit.png"), std::string(FeedbackDialog::kMaxPictureBytes, 'x'));
    const QString big = QString::fromStdString(files.file("big.png"));
    const QString limit = QString::fromStdString(files.file("limit.png"));
    auto *tile = d.findChild<QWidget *>("updater");

    // Four files are chosen with room for three; the fourth, e.bmp, is not taken.
    choose(d, {a, b, c, e});
    QTest::mouseClick(tile, Qt::LeftButton);
    EXPECT_EQ(d.attachments(), (QStringList{a, b, c}));
    EXPECT_EQ(visibleSlots(d), (QStringList{"a.png", "b.png", "c.jpg"}));
    EXPECT_EQ(counter(d), "3/3");
    QTest::mouseClick(tile, Qt::LeftButton); // full: nothing is asked
    EXPECT_EQ(d.attachments().size(), 3);

    // Removing the first moves the others down a slot.
    d.findChild<QToolButton *>("tbRemove1")->click();
    EXPECT_EQ(visibleSlots(d), (QStringList{"b.png", "c.jpg"}));
    EXPECT_EQ(counter(d), "2/3");

    // With two attached only the first chosen file counts; an attached one is not taken twice.
    choose(d, {b, e});
    QTest::mouseClick(tile, Qt::LeftButton);
    EXPECT_EQ(d.attachments(), (QStringList{b, c}));
    LogCapture log;
    // big is first and over the limit, so it is refused and logged, and again e is not taken.
    choose(d, {big, e});
    QTest::mouseClick(tile, Qt::LeftButton);
    EXPECT_EQ(d.attachments(), (QStringList{b, c}));
    EXPECT_TRUE(log.contains("file too large. file " + big.toStdString())) << log.text();
    choose(d, {limit});
    QTest::mouseClick(tile, Qt::LeftButton);
    EXPECT_EQ(d.attachments(), (QStringList{b, c, limit})) << "exactly 5 MiB is accepted";
    EXPECT_EQ(visibleSlots(d), (QStringList{"b.png", "c.jpg", "limit.png"}));
}

TEST_F(FeedbackTest, ReportCarriesTheDescriptionScreenshotsNumbersAndZippedLogTail)
{
    const std::wstring log = logFile();
    const std::string tail = "the last line before the fault\n";
    // 300000 bytes is more than the 262144 the archive keeps, so the dashes are cut and the tail
    // must be the last line.
    writeBytes(StrUtil::wideToUtf8(log), std::string(300000, '-') + tail);

    FeedbackDialog d;
    d.show();
    // The non-ASCII file name checks that names reach the upload unchanged.
    const QString a = picture(files, "截图一.png", Qt::red);
    const QString b = picture(files, "b.png", Qt::green);
    choose(d, {a, b});
    QTest::mouseClick(d.findChild<QWidget *>("updater"), Qt::LeftButton);
    d.findChild<QTextEdit *>("edtDesc")->setPlainText("游戏打不开");
    QTest::keyClicks(d.findChild<QLineEdit *>("edtQQ"), "123456");
    QTest::keyClicks(d.findChild<QLineEdit *>("edtPhone"), "13800138000");
    d.findChild<QPushButton *>("btnOk")->click();

    // It is checked at once after click() returns, with no wait.
    EXPECT_FALSE(d.isVisible()) << "closed after the report was accepted";
    EXPECT_TRUE(tenrik::test::waitUntil([&] { return toastTexts(window).contains("反馈成功"); }));
    const auto uploads = service.requests(endpoint::upload);
    // The log archive is uploaded first, then the screenshots in the order they were attached.
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(uploads[0].items.at(0).filename, "tenrik.zip");
    EXPECT_EQ(uploads[1].items.at(0).filename, "截图一.png");
    EXPECT_EQ(uploads[2].items.at(0).filename, "b.png");

    const auto reports = service.requests(endpoint::feedback);
    ASSERT_EQ(reports.size(), 1u);
    const auto &r = reports[0];
    EXPECT_EQ(r.field("desc"), "游戏打不开");
    EXPECT_EQ(r.field("qq"), "123456");
    EXPECT_EQ(r.field("mobile"), "13800138000");
    std::vector<std::string> images;
    for (const auto &item : r.items)
        if (item.name == "img_url")
            images.push_back(item.content);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_NE(images[0].find("截图一.png"), std::string::npos);
    const std::string attach = r.field("attach");
    // A prefix test: the attachment address must start with the service's uploads path.
    ASSERT_EQ(attach.rfind(service.url() + "/uploads/", 0), 0u) << attach;

    // The attachment is a zip of the log's last 256 KiB.
    httplib::Client client("127.0.0.1", service.port());
    // The path part of the address is fetched straight from the service.
    auto got = client.Get(attach.substr(service.url().size()).c_str());
    ASSERT_TRUE(got);
    TempDir unpacked;
    writeBytes(unpacked.path() / "log.zip", got->body);
    QProcess unzip;
    // 7z extracts with -y, answering yes to every prompt, and -o, naming the output folder.
    unzip.start("7z", {"x", "-y", "-o" + QString::fromStdString(unpacked.file("out")),
                       QString::fromStdString(unpacked.file("log.zip"))});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    const std::string content = readBytes(unpacked.path() / "out" / "tenrik.log");
    EXPECT_EQ(content.size(), 262144u);
    EXPECT_EQ(content.substr(content.size() - tail.size()), tail);

    // The log copy is gone from the scratch folder; the archive stays until the next start.
    EXPECT_FALSE(fs::exists(guitest::home().file("app/tmp/tenrik.log")));
    EXPECT_TRUE(fs::exists(guitest::home().file("app/tmp/tenrik.zip")));
}

TEST_F(FeedbackTest, NothingIsSentWithoutADescriptionOrWhenAnUploadFails)
{
    // Sets up the log, so this submission has a log archive to upload first.
    logFile();
    FeedbackDialog d;
    d.show();
    d.findChild<QPushButton *>("btnOk")->click();
    // Without a description no request of any kind is made.
    EXPECT_EQ(toastTexts(d), QStringList{"请输入描述内容"});
    EXPECT_EQ(service.requests().size(), 0u);

    Fault refused;
    // Code 0 marks a refused upload; its msg is shown as a toast.
    refused.reply = nlohmann::json{{"code", 0}, {"msg", "文件过大"}};
    service.setFault(endpoint::upload, refused);
    d.findChild<QTextEdit *>("edtDesc")->setPlainText("卡顿");
    d.findChild<QPushButton *>("btnOk")->click();
    EXPECT_TRUE(toastTexts(d).contains("文件过大"));
    // The refused log upload stops the submission before any screenshot or the report.
    EXPECT_EQ(service.count(endpoint::upload), 1u) << "the log archive only";
    EXPECT_EQ(service.count(endpoint::feedback), 0u) << "no report without the log upload";
    EXPECT_TRUE(d.isVisible());

    // The report itself refused: an error toast, and the dialog keeps what was entered.
    service.clearFaults();
    Fault rejected;
    rejected.reply = nlohmann::json{{"code", 0}, {"msg", "提交太频繁"}};
    service.setFault(endpoint::feedback, rejected);
    d.findChild<QPushButton *>("btnOk")->click();
    // A refused report is shown with its msg inside the failure text.
    EXPECT_TRUE(toastTexts(d).contains("反馈失败(提交太频繁)")) << toastTexts(d).join("|").toStdString();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.findChild<QTextEdit *>("edtDesc")->toPlainText(), "卡顿");
    // The scratch log copy is removed even though the report failed.
    EXPECT_FALSE(fs::exists(guitest::home().file("app/tmp/tenrik.log")));
}

// Without a log copy the report goes without one; a screenshot the host refuses stops it.
TEST_F(FeedbackTest, AMissingLogIsNoObstacleButARefusedScreenshotSendsNothing)
{
    // Removing the file leaves no log to archive.
    fs::remove(StrUtil::wideToUtf8(logFile()));
    FeedbackDialog d;
    d.show();
    choose(d, {picture(files, "a.png", Qt::red)});
    QTest::mouseClick(d.findChild<QWidget *>("updater"), Qt::LeftButton);
    d.findChild<QTextEdit *>("edtDesc")->setPlainText("黑屏");
    Fault refused;
    refused.reply = nlohmann::json{{"code", 0}, {"msg", "图片格式错误"}};
    service.setFault(endpoint::upload, refused);
    d.findChild<QPushButton *>("btnOk")->click();
    EXPECT_TRUE(toastTexts(d).contains("图片格式错误")) << toastTexts(d).join("|").toStdString();
    const auto tried = service.requests(endpoint::upload);
    ASSERT_EQ(tried.size(), 1u);
    // With no log, the screenshot is the first and only upload attempted.
    EXPECT_EQ(tried[0].items.at(0).filename, "a.png") << "no log to upload";
    EXPECT_EQ(service.count(endpoint::feedback), 0u);
    EXPECT_TRUE(d.isVisible());

    service.clearFaults();
    d.findChild<QPushButton *>("btnOk")->click();
    EXPECT_FALSE(d.isVisible());
    const auto reports = service.requests(endpoint::feedback);
    ASSERT_EQ(reports.size(), 1u);
    // The report goes with an empty attach field when there is no log.
    EXPECT_EQ(reports[0].field("attach"), "");
    EXPECT_EQ(reports[0].field("desc"), "黑屏");
    // The screenshot was uploaded twice, once on the refused try and once on the accepted one.
    EXPECT_EQ(service.count(endpoint::upload), 2u);
}
