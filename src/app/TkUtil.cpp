#include "app/TkUtil.h"

#include <QThreadPool>
#include <algorithm>

std::wstring TkUtil::appDir;
std::wstring TkUtil::tmpDir;
std::wstring TkUtil::cacheDir;
std::wstring TkUtil::configPath;
std::wstring TkUtil::dumpPath;

QThreadPool *TkUtil::threadPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(QThreadPool::globalInstance()->maxThreadCount(), 4));
        return p;
    }();
    return pool;
}
