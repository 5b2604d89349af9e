#pragma once
// The widget part of TkUtil (see app/TkUtil.h): theme, translations, the start-up file check,
// picture cropping and the image cache's set-up. GUI thread.
class QPixmap;
class QString;
class QSize;

namespace TkUtil {

// The image cache and its failure hook.
void initGlide();

// Registers the theme's resource file and applies its style sheet; false when the file
// cannot be registered.
bool applyTheme();
// Links in rich text (Qt's own boxes, About Qt) take the palette's link colour, which no style
// sheet rule reaches: sets it to the registered theme's accent, readable on either theme.
void applyLinkColour();
// Installs the translators of the language code (0: the system's language); true when the
// main translation was loaded. Qt's own translation of the language in effect comes with them.
bool loadTranslator(int lang);
// The system's translation of Qt's own texts for a language code (1 Chinese, 2 English); empty
// for another code.
QString qtTranslationFile(int lang);
// The 7-Zip library; shows an error box naming the missing file and answers false.
bool checkRequiredFiles();
// The largest part of the picture with the target's aspect ratio, centred horizontally and
// taken from the top.
QPixmap cropPixmap(const QSize &size, const QPixmap &pixmap);

} // namespace TkUtil
