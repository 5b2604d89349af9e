/*
 * Sums the URLs' totalSize; zero for an item without URLs.
 */
#include "download/DownloadTask.h"

int64_t tagDownloadTaskItem::totalSize() const
{
    int64_t total = 0;
    for (const tagDownloadTaskItemUrl &url : urls)
        total += url.totalSize;
    return total;
}
