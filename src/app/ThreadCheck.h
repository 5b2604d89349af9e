#pragma once
// Thread-affinity checks. A function whose contract says "GUI thread" starts with
// TK_ASSERT_GUI_THREAD(); called on another thread, the check logs the function at critical level
// and aborts, so the fault shows where it happens instead of as a rare race later. The macros
// check in debug builds and in the sanitizer build (TENRIK_THREAD_CHECKS), and cost nothing
// otherwise. The functions below always check; any thread.
#include <QtGlobal>

class QThread;

namespace threadcheck {

// True on the application's main thread, and while no application object exists (start-up
// before QApplication, programs without one).
bool onGuiThread();
// Aborts, naming `where`, unless onGuiThread().
void requireGuiThread(const char *where);
// Aborts, naming `where`, unless the calling thread is `thread`.
void requireThread(const QThread *thread, const char *where);

} // namespace threadcheck

#if !defined(NDEBUG) || defined(TENRIK_THREAD_CHECKS)
#define TK_THREAD_CHECKS_ENABLED 1
#define TK_ASSERT_GUI_THREAD() ::threadcheck::requireGuiThread(Q_FUNC_INFO)
#define TK_ASSERT_THREAD(thread, where) ::threadcheck::requireThread((thread), (where))
#else
#define TK_THREAD_CHECKS_ENABLED 0
#define TK_ASSERT_GUI_THREAD() ((void)0)
#define TK_ASSERT_THREAD(thread, where) ((void)(thread), (void)(where))
#endif
