#pragma once
// The widget part of TkUtil (see app/TkUtil.h): theme, translations, the start-up file check,
// picture cropping and the image cache's set-up. GUI thread.
class QPixmap;
class QSize;

namespace TkUtil {

// The image cache and its failure hook.
void initGlide();

// Registers the theme's resource file and applies its style sheet; false when the file
// cannot be registered.
bool applyTheme();
// Installs the translators of the language code (0: the system's language); true when the
// main translation was loaded.
bool loadTranslator(int lang);
// The 7-Zip library; shows an error box naming the missing file and answers false.
bool checkRequiredFiles();
// The largest part of the picture with the target's aspect ratio, centred horizontally and
// taken from the top.
QPixmap cropPixmap(const QSize &size, const QPixmap &pixmap);

} // namespace TkUtil
