// Every word of the catalogue's vocabulary reads in English, and the service's short category
// names read as words in either language.
#include "ThemeFiles.h"
#include "ui/gameitem/CatalogueWords.h"

#include <QCoreApplication>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

bool isChinese(const QString &text)
{
    // Only the first character is checked: at or above U+2E80, where the CJK blocks begin. An
    // empty string is false.
    return !text.isEmpty() && text.at(0).unicode() >= 0x2E80;
}

bool isLatin(const QString &text)
{
    // Every character must lie below U+2E80, so accented Latin letters pass too; an empty string
    // fails.
    for (const QChar c : text)
        if (c.unicode() >= 0x2E80)
            return false;
    return !text.isEmpty();
}

} // namespace

TEST(CatalogueWords, EveryWordIsTranslatedInBothLanguages)
{
    ASSERT_TRUE(tenrik::test::useTheme("night"));
    QTranslator english, chinese;
    ASSERT_TRUE(english.load(":/i18n/tk_en.qm"));
    ASSERT_TRUE(chinese.load(":/i18n/tk_zh_CN.qm"));
    for (const char *word : CatalogueWords::all()) {
        // translate returns an empty string when the word has no entry in context "TK", and
        // isLatin rejects that.
        const QString en = english.translate("TK", word);
        EXPECT_TRUE(isLatin(en)) << word << " reads " << en.toStdString();
        EXPECT_TRUE(isChinese(chinese.translate("TK", word))) << word;
    }
}

TEST(CatalogueWords, ShortCategoryNamesReadAsWordsWithAnyTranslatorOrNone)
{
    ASSERT_TRUE(tenrik::test::useTheme("night"));
    const char *const codes[] = {"act", "stg", "rpg", "puz", "rac", "ftg", "avg", "spt", "slg"};
    QTranslator english;
    ASSERT_TRUE(english.load(":/i18n/tk_en.qm"));
    for (const char *code : codes) {
        // No translator is installed at this point, yet the code must still read as a Chinese
        // word.
        const QString chinese = CatalogueWords::display(code);
        EXPECT_TRUE(isChinese(chinese)) << code << " reads " << chinese.toStdString();
        QCoreApplication::installTranslator(&english);
        const QString en = CatalogueWords::display(code);
        QCoreApplication::removeTranslator(&english);
        // The English reading must be a word, not the short code returned unchanged.
        EXPECT_TRUE(isLatin(en) && en != QString::fromLatin1(code)) << code << " reads " << en.toStdString();
    }
    // Input that is not a known code passes through as it came, and empty input gives a null
    // QString.
    EXPECT_EQ(CatalogueWords::display("日文"), QStringLiteral("日文"));
    EXPECT_EQ(CatalogueWords::display(""), QString());
}
