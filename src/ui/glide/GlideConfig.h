#pragma once
// The image cache's configuration: its folder, the optional pictures delivered while loading
// and on failure, and the failure hook. One process-wide instance, set up at start-up; every
// DownloadItem takes its own copy when it is created.
#include <QString>
#include <functional>
#include <string>

class DownloadItem;

struct GlideConfig
{
    std::wstring cacheDir;
    std::wstring loadingImage;
    std::wstring errorImage;
    // Called on the item's download thread: must be safe from any thread.
    std::function<void(const DownloadItem &, QString)> onError;

    // The process-wide instance (GUI thread).
    static GlideConfig &global();
};
