#include "ui/mygame/MyGameItem.h"

#include "app/BackgroundJob.h"
#include "app/Config.h"
#include "common/FileUtil.h"
#include "common/QtFormat.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "emulator/GameUtil.h"
#include "emulator/LibraryScan.h"
#include "ui/base/AppUtil2.h"
#include "ui/base/DesktopOpen.h"
#include "ui/base/SignalMgr.h"
#include "ui/base/WaitOverlay.h"
#include "ui/gameitem/ProgressButton.h"
#include "ui/gameitem/QtFcLabel.h"
#include "ui/input/InputDialog.h"
#include "ui/widgets/MessageBox2.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <spdlog/spdlog.h>

#include <optional>

MyGameItem::MyGameItem(QWidget *parent) : AbstractItem(parent)
{
    setObjectName(QStringLiteral("MyGameItem"));
    resize(268, 216);
    setMinimumSize(268, 212);
    setMaximumSize(268, 220);
    QVBoxLayout *verticalLayout = tileColumn(this);
    m_lbl = coverLabel(this, 168);
    auto *verticalLayout_2 = new QVBoxLayout(m_lbl);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(4, 4, 4, 4);
    verticalLayout_2->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto *hl = new QHBoxLayout;
    hl->setObjectName(QStringLiteral("hl"));
    auto makeTool = [this](const char *name) {
        auto *button = new QToolButton(m_lbl);
        button->setObjectName(QLatin1String(name));
        return button;
    };
    m_btnRemove = makeTool("btnRemove");
    m_btnOpen = makeTool("btnOpen");
    m_btnRename = makeTool("btnRename");
    for (QToolButton *button : {m_btnRemove, m_btnOpen, m_btnRename})
        hl->addWidget(button);
    verticalLayout_2->addLayout(hl);
    verticalLayout->addWidget(m_lbl);

    verticalLayout->addWidget(nameRow(this, m_lblName, m_btnDownload, tr("获取")));
    m_btnDownload->setFixedSize(60, 28);

    retranslateUi();
    QMetaObject::connectSlotsByName(this);

    setProgressButton(m_btnDownload);
    m_lbl->pictureSize = QSize(70, 70);
    m_lbl->shapedPicture = QPixmap();
    m_btnRemove->setIcon(QIcon(QStringLiteral(":/icon/ic_remove_white.svg")));
    m_btnRemove->setIconSize(QSize(16, 16));
    m_btnOpen->setIcon(QIcon(QStringLiteral(":/icon/ic_open_white.svg")));
    m_btnOpen->setIconSize(QSize(16, 16));
    m_btnRename->setIcon(QIcon(QStringLiteral(":/icon/ic_rename.svg")));
    m_btnRename->setIconSize(QSize(16, 16));
}

void MyGameItem::retranslateUi()
{
    setWindowTitle(tr("Form"));
    m_btnRemove->setWhatsThis(tr("删除"));
    m_btnRemove->setToolTip(tr("删除"));
    m_btnOpen->setWhatsThis(tr("打开文件夹"));
    m_btnOpen->setToolTip(tr("打开文件夹"));
    m_btnRename->setToolTip(tr("重命名"));
    m_btnDownload->setText(tr("获取"));
}

void MyGameItem::changeEvent(QEvent *event)
{
    AbstractItem::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    retranslateUi();
    // The caption follows the game, not the form: an installed game keeps "启动".
    if (m_btnDownload->taskId == 0)
        updateButton();
}

void MyGameItem::on_btnRemove_clicked()
{
    const QString text = tr("确认删除【%1】？").arg(m_lblName->toolTip());
    QPointer<MyGameItem> self(this);
    const auto answer = MessageBox2::showMessageBox(this, tr("提示"), text, QMessageBox::Warning,
                                                     QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
    if (!self || answer != QMessageBox::Ok || !dbGame())
        return;
    const db::Game game = *dbGame();
    SPDLOG_INFO("remove game {}", game.name);
    // Only the game's own folder in the download folder goes with it; a row naming any other
    // folder (empty, a root, a folder of the user's) loses its library entry but no file.
    const bool ownFolder = LibraryScan::isOwnGameFolder(game, Config::snapshot().RomPath);
    if (!ownFolder)
        SPDLOG_WARN("remove game refused its folder. id {}, folder {}", game.id, game.save_menu);

    // On the pool: a game of thousands of files takes a while, and the window keeps answering
    // under the overlay. A folder that cannot be removed whole is left whole, with its row, before
    // anything goes: a game half removed would neither start nor be deleted. Then the row goes,
    // so a library that cannot be written keeps the files and the tile points at something. A
    // removal that still ends part-way (a file written meanwhile) leaves the row out: the game is
    // no longer whole, and the folder with what is left is named. A refresh may replace this tile
    // meanwhile: from here on only copies are used.
    enum class Outcome { Removed, RowKept, FilesKept, PartlyRemoved };
    const QPointer<QWidget> owner(window());
    std::optional<Outcome> outcome;
    // What the library file met when the row could not go.
    auto rowFault = std::make_shared<db::Fault>(db::Fault::None);
    {
        WaitOverlay overlay(owner, tr("删除中..."));
        outcome = BackgroundJob::wait(owner, [game, ownFolder, rowFault] {
            const std::wstring folder = StrUtil::utf8ToWide(game.save_menu);
            if (ownFolder) {
                if (const std::string blocker = FileUtil::removalBlocker(folder); !blocker.empty()) {
                    SPDLOG_ERROR("remove game kept, folder cannot be removed whole. id {}, {}", game.id, blocker);
                    return Outcome::FilesKept;
                }
            }
            if (const db::Result removed = DbUtil::remove<db::Game>(game.id); !removed.ok()) {
                *rowFault = removed.fault();
                return Outcome::RowKept;
            }
            if (!ownFolder || FileUtil::remove(folder) || !FileUtil::exists(folder))
                return Outcome::Removed;
            SPDLOG_ERROR("remove game folder failed part-way. id {}, folder {}", game.id, game.save_menu);
            return Outcome::PartlyRemoved;
        });
    }
    if (!outcome)
        return; // the window went away (the program is quitting)
    const QString folder = QString::fromStdString(game.save_menu);
    // Whatever left the library is announced, so that every screen drops or resets the game;
    // this tile may be deleted by that, so it comes last.
    bool left = false;
    switch (*outcome) {
    case Outcome::Removed:
        if (!ownFolder)
            AppUtil2::warning(tr("游戏文件夹不在下载目录中，只从游戏库移除，未删除文件：%1").arg(folder));
        AppUtil2::success(tr("删除成功"));
        left = true;
        break;
    case Outcome::RowKept:
        AppUtil2::libraryFailed(tr("删除失败"), *rowFault);
        break;
    case Outcome::FilesKept:
        AppUtil2::error(tr("删除失败，有文件无法删除，游戏仍在游戏库中：%1").arg(folder));
        break;
    case Outcome::PartlyRemoved:
        AppUtil2::error(tr("删除失败，有文件无法删除：%1").arg(folder));
        left = true;
        break;
    }
    if (left) {
        if (SignalMgr *hub = SignalMgr::instance())
            emit hub->gameRemoved(static_cast<uint64_t>(game.id));
    }
}

void MyGameItem::on_btnOpen_clicked()
{
    if (!dbGame())
        return;
    const db::Game game = *dbGame();
    const auto paths = GameUtil::getGameFiles(game);
    if (paths.empty()) {
        SPDLOG_ERROR("game paths is empty. game id {}", game.id);
        AppUtil2::warning(tr("获取游戏路径失败"));
        return;
    }
    const QString folder = QString::fromStdWString(FileUtil::getParentPath(paths.front()));
    // Over the window: a library refresh may replace this tile while the message is up.
    DesktopOpen::folder(folder, window());
}

void MyGameItem::on_btnRename_clicked()
{
    QPointer<MyGameItem> self(this);
    const QString current = m_lblName->text();
    const QString name = InputDialog::getText(this, tr("提示"), tr("请输入新游戏名称"), current);
    if (!self || name.isEmpty() || name == current)
        return;
    db::Game *game = mutableGame();
    if (!game)
        return;
    SPDLOG_INFO("rename game. id {}, {} -> {}", game->id, game->name, name.toStdString());
    db::Game stored = *game;
    const db::Result read = DbUtil::getById(game->id, stored);
    if (read.failed()) {
        AppUtil2::libraryFailed(tr("修改失败"), read.fault());
        return;
    }
    if (!read.found()) {
        SPDLOG_DEBUG("not found local game id {}", game->id);
        AppUtil2::error(tr("数据库中不存在该游戏"));
        return;
    }
    *game = stored;
    db::Game renamed = *game;
    renamed.name = name.toStdString();
    if (const db::Result written = DbUtil::replace(renamed); !written.ok()) {
        AppUtil2::libraryFailed(tr("修改失败"), written.fault());
        return;
    }
    *game = renamed;
    m_lblName->setText(name);
    AppUtil2::success(tr("修改成功"));
}
