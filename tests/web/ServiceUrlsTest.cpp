// The service base URLs: defaults, and the environment overrides read once at start (checked in
// a child run of this program started with the variables set).
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>

#include <gtest/gtest.h>

#include "web/ServiceUrls.h"

TEST(ServiceUrlsTest, EnvironmentOverridesWithPorts)
{
    if (const char *expected = std::getenv("TENRIK_TEST_EXPECTED_CLIENT_URL")) {
        // the child: the values were taken before main
        EXPECT_EQ(CLIENT_URL, expected);
        EXPECT_EQ(PC_URL, "http://127.0.0.1:8081");
        EXPECT_EQ(UPDATE_URL, "http://update.tenrik.net");
        EXPECT_EQ(IMG_URL, "http://img.tenrik.net");
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"TENRIK_UPDATE_URL", "TENRIK_CLIENT_URL", "TENRIK_PC_URL", "TENRIK_IMG_URL"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("TENRIK_CLIENT_URL"), QStringLiteral("http://127.0.0.1:8080/"));
    env.insert(QStringLiteral("TENRIK_PC_URL"), QStringLiteral("http://127.0.0.1:8081"));
    env.insert(QStringLiteral("TENRIK_TEST_EXPECTED_CLIENT_URL"), QStringLiteral("http://127.0.0.1:8080"));
    child.setProcessEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_filter=ServiceUrlsTest.EnvironmentOverridesWithPorts")});
    child.start();
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
