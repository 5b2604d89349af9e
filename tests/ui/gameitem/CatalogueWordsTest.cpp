// Every word of the catalogue's vocabulary reads in English, and the short category names read
// as words in Chinese too.
#include "ThemeFiles.h"
#include "ui/gameitem/CatalogueWords.h"

#include <QTranslator>
#include <gtest/gtest.h>

TEST(CatalogueWords, EveryWordIsTranslatedInBothLanguages)
{
    ASSERT_TRUE(tenrik::test::useTheme("night"));
    QTranslator english, chinese;
    ASSERT_TRUE(english.load(":/i18n/tk_en.qm"));
    ASSERT_TRUE(chinese.load(":/i18n/tk_zh_CN.qm"));
    for (const char *word : CatalogueWords::all()) {
        const QString source = QString::fromUtf8(word);
        const QString en = english.translate("TK", word);
        EXPECT_FALSE(en.isEmpty()) << word;
        for (const QChar c : en)
            EXPECT_LT(c.unicode(), 0x2E80) << word << " reads " << en.toStdString();
        const QString zh = chinese.translate("TK", word);
        EXPECT_FALSE(zh.isEmpty()) << word;
        if (source.at(0).unicode() < 0x80) {
            EXPECT_GE(zh.at(0).unicode(), 0x2E80) << word << " reads " << zh.toStdString();
        }
    }
}
