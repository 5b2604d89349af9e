#pragma once
// The process environment: folders and file paths, the program's thread pool, and the start-up
// steps that prepare them. Path values are set once at start-up (tests may set them directly)
// and read from any thread afterwards.
#include <string>

class QThreadPool;

class TkUtil
{
public:
    TkUtil() = delete;

    // The application folder and the files and folders in it; empty until initPathAndLog.
    static std::wstring appDir;
    static std::wstring tmpDir;
    static std::wstring cacheDir;
    static std::wstring configPath;
    static std::wstring dumpPath;

    // The program's own pool: every background job runs on it. Created on first use with at
    // least four threads, never deleted.
    static QThreadPool *threadPool();
};
