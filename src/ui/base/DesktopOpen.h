#pragma once
// Opening a folder in the file manager or a web page in the browser, and telling the player when
// the desktop could not (no file manager or browser registered, no opener installed): a message
// box names the folder or address in text that can be selected and copied, so that it can be
// opened by hand. GUI thread.
class QString;
class QUrl;
class QWidget;

class DesktopOpen
{
public:
    DesktopOpen() = delete;

    // Opens the local folder; false, after the message over parent, when nothing opened it.
    static bool folder(const QString &path, QWidget *parent);
    // Opens a plain web address (LinkUtil::isWebUrl) in the browser; false, after the message
    // over parent, when no browser took it. Anything else (file:, a script scheme, a local
    // program) is refused and only logged: it may come from the service and is none of ours.
    static bool webPage(const QUrl &url, QWidget *parent);
};
