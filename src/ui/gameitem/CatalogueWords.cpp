#include "ui/gameitem/CatalogueWords.h"

#include <QtGlobal>

const std::vector<const char *> &CatalogueWords::all()
{
    static const std::vector<const char *> words = {
        // Categories and their short names.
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
        QT_TRANSLATE_NOOP("TK", "act"),
        QT_TRANSLATE_NOOP("TK", "stg"),
        QT_TRANSLATE_NOOP("TK", "rpg"),
        QT_TRANSLATE_NOOP("TK", "puz"),
        QT_TRANSLATE_NOOP("TK", "rac"),
        QT_TRANSLATE_NOOP("TK", "ftg"),
        QT_TRANSLATE_NOOP("TK", "avg"),
        QT_TRANSLATE_NOOP("TK", "spt"),
        QT_TRANSLATE_NOOP("TK", "slg"),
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
