#pragma once
// The work that brings the program to life once the main window is up, run by the page overlay
// on the program's pool: register a guest user when none is stored, refresh the emulator list,
// load the featured page and the browse filters, load the runtime-module list, and send a
// pending crash dump and, after a change of the device identity, the log. Each step runs only
// when the one before it succeeded; the first failure ends the task with its result code and
// message, which the overlay shows with a retry (a retry runs every step again). The uploads'
// outcome does not count. The task runs on a pool thread and touches no widget: the pages' steps
// store their replies and signal their pages, toasts hop to the GUI thread by themselves.
#include "ui/widgets/LoadingWidget.h"

#include <functional>
#include <memory>
#include <string>

class StartupTask
{
public:
    StartupTask() = delete;

    using MsgPtr = std::shared_ptr<std::string>;
    // A step answers a result code of the web client's scheme (1 success) and leaves the
    // reason of a failure in the message.
    using Step = std::function<int(MsgPtr msg)>;

    struct Steps
    {
        Step registerUser;
        Step updateEmulators;
        Step loadFeatured;
        Step loadClassify;
        Step loadModules;
        std::function<void()> uploadReports;
    };

    // The program's steps around the two page steps the main window gives.
    static Steps programSteps(Step loadFeatured, Step loadClassify);
    // The overlay's task over the steps: (200, "成功") when every step succeeded, else the
    // failing step's (code, message). Each run gets a fresh message.
    static CbTask make(Steps steps);

    // Asks the service for the runtime modules and appends them, sorted by name in byte order,
    // to the program's module list; a reply without a list appends nothing. Result code.
    static int loadModules(MsgPtr msg);
};
