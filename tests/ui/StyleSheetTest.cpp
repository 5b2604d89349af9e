// Both themes' style sheets parse: Qt drops a sheet it cannot parse with only a warning, and
// every screen then loses its look.
#include "ThemeFiles.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList g_warnings;

void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_warnings << message;
}

} // namespace

TEST(StyleSheet, BothThemesParse)
{
    for (const char *theme : {"night", "dark"}) {
        ASSERT_TRUE(tenrik::test::useTheme(theme));
        QFile file(QStringLiteral(":/style.css"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << theme;
        const QString sheet = QString::fromUtf8(file.readAll());
        EXPECT_EQ(sheet.count(QLatin1Char('{')), sheet.count(QLatin1Char('}'))) << theme;
        g_warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        qApp->setStyleSheet(sheet);
        QPushButton probe(QStringLiteral("probe"));
        probe.ensurePolished();
        qApp->setStyleSheet(QString());
        qInstallMessageHandler(previous);
        EXPECT_FALSE(g_warnings.join(QLatin1Char('\n')).contains(QLatin1String("Could not parse")))
            << theme << ": " << g_warnings.join(QLatin1Char('\n')).toStdString();
    }
}
