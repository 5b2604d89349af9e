/*
 * Builds the translated message for a failed library call: it picks the form for the fault,
 * falling back to the unwritable one, then fills in the failed action and the library file's path.
 */
#include "db/LibraryFault.h"

#include "db/DbUtil.h"

#include <QCoreApplication>

QString LibraryFault::text(const QString &failed, db::Fault fault)
{
    // QT_TRANSLATE_NOOP only marks the literal for extraction; the translation happens in the
    // translate call below, under the same context.
    const char *form = QT_TRANSLATE_NOOP("LibraryFault", "%1：游戏库文件无法写入（%2）");
    switch (fault) {
    case db::Fault::Damaged:
        form = QT_TRANSLATE_NOOP("LibraryFault", "%1：游戏库文件已损坏（%2）");
        break;
    case db::Fault::Busy:
        form = QT_TRANSLATE_NOOP("LibraryFault", "%1：游戏库文件正被其他程序占用（%2）");
        break;
    case db::Fault::Unreadable:
        form = QT_TRANSLATE_NOOP("LibraryFault", "%1：游戏库文件无法读取（%2）");
        break;
    case db::Fault::None:
    case db::Fault::Unwritable:
        break;
    }
    return QCoreApplication::translate("LibraryFault", form).arg(failed, QString::fromStdString(DbUtil::filePath()));
}
