#pragma once
// The environment's start and shutdown, part of TkUtil (see app/TkUtil.h): they reach the
// download queue, the task loop, the running game and the screen. GUI thread.
namespace TkUtil {

// Scratch and cache folders, thread pools, the DownloadMgr and TkTasks singletons and the
// system-information record in the log. Needs the settings, the log and a QGuiApplication.
void initEnv();
// Stops the background loops and the rest of the background work (ProgramStop: requests on
// the network fail at once, the library tidy leaves off), ends a game that still runs and waits
// for the pools; then tries a last time the download records the library refused.
void unInitEnv();

} // namespace TkUtil
