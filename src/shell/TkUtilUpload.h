#pragma once
// Automatic reports of TkUtil (see app/TkUtil.h), made by the start-up task on its pool thread;
// the log tail they carry comes from TkUtil::cropFile.
#include <string>

namespace TkUtil {

// Zips the pending crash dump with a copy of the log, uploads it and posts a feedback entry
// naming it; the dump is deleted only when both succeeded. Nothing without a dump.
void uploadCrashFile();
// Records the device information in LastDeviceId (the setting changes on the GUI thread: from
// a pool thread it arrives there later); when it differs from the value recorded at the
// previous start, uploads a copy of the log as a report, once.
void uploadLogIfDeviceIdAbnormal();

} // namespace TkUtil
