#pragma once
// Automatic reports of TkUtil (see app/TkUtil.h), made by the start-up task on its pool thread.
#include <string>

namespace TkUtil {

// A copy of the file's last 256 KiB (the whole file when shorter) in tmpDir under the same
// name; empty when the file cannot be read or the copy cannot be written. Any thread.
std::wstring cropFile(const std::wstring &path);
// Zips the pending crash dump with a copy of the log, uploads it and posts a feedback entry
// naming it; the dump is deleted only when both succeeded. Nothing without a dump.
void uploadCrashFile();
// Records the device information in LastDeviceId; when it differs from the value recorded
// at the previous start, uploads a copy of the log as a report, once.
void uploadLogIfDeviceIdAbnormal();

} // namespace TkUtil
