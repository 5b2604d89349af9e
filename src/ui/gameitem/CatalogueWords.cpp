/*
 * Lists the service's catalogue words so the translation tools pick them up, and translates a word
 * at display time. display first maps a category code to its Chinese name through kCategoryCodes,
 * then looks that name up in the "TK" context, so translations are keyed only on the Chinese
 * texts.
 */
#include "ui/gameitem/CatalogueWords.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstring>
#include <utility>

namespace {

// The service's short category names and the Chinese names they stand for.
const std::pair<const char *, const char *> kCategoryCodes[] = {
    {"act", QT_TRANSLATE_NOOP("TK", "动作")},     {"stg", QT_TRANSLATE_NOOP("TK", "射击")},
    {"rpg", QT_TRANSLATE_NOOP("TK", "角色扮演")}, {"puz", QT_TRANSLATE_NOOP("TK", "益智")},
    {"rac", QT_TRANSLATE_NOOP("TK", "竞速")},     {"ftg", QT_TRANSLATE_NOOP("TK", "格斗")},
    {"avg", QT_TRANSLATE_NOOP("TK", "冒险")},     {"spt", QT_TRANSLATE_NOOP("TK", "体育")},
    {"slg", QT_TRANSLATE_NOOP("TK", "策略")},
};

} // namespace

const std::vector<const char *> &CatalogueWords::all()
{
    // Built once on first use; the macro only marks each text for extraction, so the entries are
    // the UTF-8 source strings themselves.
    static const std::vector<const char *> words = {
        // Categories.
        QT_TRANSLATE_NOOP("TK", "全部"),
        QT_TRANSLATE_NOOP("TK", "动作"),
        QT_TRANSLATE_NOOP("TK", "射击"),
        QT_TRANSLATE_NOOP("TK", "角色扮演"),
        QT_TRANSLATE_NOOP("TK", "益智"),
        QT_TRANSLATE_NOOP("TK", "竞速"),
        QT_TRANSLATE_NOOP("TK", "格斗"),
        QT_TRANSLATE_NOOP("TK", "冒险"),
        QT_TRANSLATE_NOOP("TK", "体育"),
        QT_TRANSLATE_NOOP("TK", "策略"),
        QT_TRANSLATE_NOOP("TK", "模拟"),
        // Languages.
        QT_TRANSLATE_NOOP("TK", "中文"),
        QT_TRANSLATE_NOOP("TK", "简体中文"),
        QT_TRANSLATE_NOOP("TK", "繁体中文"),
        QT_TRANSLATE_NOOP("TK", "英文"),
        QT_TRANSLATE_NOOP("TK", "日文"),
        QT_TRANSLATE_NOOP("TK", "韩文"),
        // The browse page's orders.
        QT_TRANSLATE_NOOP("TK", "推荐"),
        QT_TRANSLATE_NOOP("TK", "最新"),
        QT_TRANSLATE_NOOP("TK", "最热"),
    };
    return words;
}

QString CatalogueWords::display(const std::string &word)
{
    const char *source = word.c_str();
    // For example, "ACT" matches "act" without regard to case, so "动作" is translated. A word
    // without a code, such as "中文" or "模拟", is looked up as it came.
    for (const auto &[code, name] : kCategoryCodes) {
        // The service writes the codes in lower case; a code in capitals is the same code.
        if (qstricmp(code, source) == 0) {
            source = name;
            break;
        }
    }
    // translate returns the source text when no loaded translator has it.
    return QCoreApplication::translate("TK", source);
}
