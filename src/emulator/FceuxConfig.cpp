/*
 * Reads and writes a configuration text file of "key value" lines through a static table of known
 * settings. load fills a key-to-text map from the file, then apply decodes each known key into its
 * setting, either as text or as a fixed-size byte buffer. save runs collect to encode the settings
 * back into the map, then writes every map entry, known or not. Buffers of 1, 2 or 4 bytes are
 * written in decimal and other sizes as "base64:" text; reading also accepts 0x hex. Because the
 * table is shared, keys the file lacks keep earlier values, and unknown keys survive a save only
 * if load filled the map first.
 */
#include "emulator/FceuxConfig.h"

#include <spdlog/spdlog.h>

#include <array>
#include <climits>
#include <initializer_list>

#include "common/StrUtil.h"
#include "platform/FileSystem.h"

namespace {

// Index i is the character for the 6-bit value i; bytesToText encodes with it directly.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes 0 to 63: the alphabet; byte 128 + c: the 6-bit value of the 7-bit character c, 0xFF for
// a character outside the alphabet, 0 for '='.
constexpr std::array<uint8_t, 256> makeBase64Table()
{
    // Zero-initialized, so bytes 64 to 127 stay 0.
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 64; ++i)
        table[i] = static_cast<uint8_t>(kBase64Alphabet[i]);
    // Every 7-bit character starts as invalid; the next loop then overwrites the 64 alphabet
    // characters.
    for (int c = 0; c < 128; ++c)
        table[128 + c] = 0xFF;
    for (int i = 0; i < 64; ++i)
        table[128 + kBase64Alphabet[i]] = static_cast<uint8_t>(i);
    // '=' decodes as 0 so a padded group still shifts into place; textToBytes then uses its
    // position to cut the byte count.
    table[128 + '='] = 0;
    return table;
}

// Built at compile time, because makeBase64Table is constexpr.
constexpr std::array<uint8_t, 256> kBase64Table = makeBase64Table();

// Digits are not checked: anything but 0-9, a-f and A-F counts as 0.
uint8_t hexDigit(char c)
{
    // For example, 'b' gives 11 and 'G' gives 0.
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}

// The six characters C's isspace accepts in the default locale, tested without depending on the
// locale.
bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atoi's rule: leading white space, an optional sign, digits up to the first other character,
// 0 without digits. Out of the int range it saturates, as the Windows runtime's atoi does
// (no undefined overflow).
int32_t textToInt(const std::string &text)
{
    // For example, "  -42x" skips two spaces, reads the minus, takes 4 and 2, stops at 'x' and
    // returns -42.
    std::size_t i = 0;
    while (i < text.size() && isCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Capped at INT_MAX + 1, so the int64 cannot overflow and "-2147483648" still reaches
        // INT_MIN exactly.
        if (magnitude > static_cast<int64_t>(INT_MAX) + 1)
            magnitude = static_cast<int64_t>(INT_MAX) + 1;
    }
    int64_t value = negative ? -magnitude : magnitude;
    // Only the positive side can exceed the range: "99999999999" caps at INT_MAX + 1 and then
    // becomes 2147483647.
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int32_t>(value);
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// Only space and tab separate key from value; '\v' or '\f' become part of a key or value.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The quote marks become part of the key text that a file line must match; for example,
// quoted("sound") is the key "sound" including its quotes.
std::string quoted(const char *name)
{
    return std::string("\"") + name + "\"";
}

// For example, stem "recent_lua" with count 5 adds text settings recent_lua[0] to recent_lua[4].
void addIndexed(std::vector<FceuxSetting> &list, const char *stem, int count)
{
    for (int i = 0; i < count; ++i)
        list.push_back(FceuxSetting::text(std::string(stem) + "[" + std::to_string(i) + "]"));
}

// The keys FCEUX writes, with its defaults where they tell (sound on, 44100 Hz, volume 150,
// window scale 1, 4:3 aspect, a pad on port 1, keyboard bindings for pad 1); everything else
// starts at zero or absent.
std::vector<FceuxSetting> defaultSettings()
{
    std::vector<FceuxSetting> list;

    addIndexed(list, "recent_files", 10);
    addIndexed(list, "memw_recent_files", 5);
    addIndexed(list, "recent_lua", 5);
    addIndexed(list, "recent_movie", 5);
    addIndexed(list, "ramWatchRecent", 5);
    addIndexed(list, "recentProjectsArray", 10);
    list.push_back(FceuxSetting::text("ResumeROM"));
    for (const char *name : {"odroms", "odnonvol", "odstates", "odfdsrom", "odsnaps", "odcheats", "odmovies",
                             "odmemwatch", "odmacro", "odinput", "odlua", "odavi", "odbase"})
        list.push_back(FceuxSetting::text(quoted(name)));
    for (const char *name : {"netgamekey", "netplayhost", "netplaynick", "netpassword", "MemWatchDir",
                             "taseditorConfigLastAuthorName"})
        list.push_back(FceuxSetting::text(name));

    // These flags are built with size 1 and value 0, so bytesToText writes them as one unsigned
    // decimal byte.
    for (const char *name : {
             "AutoResumePlay", "gNoBGFillColor", "force_grayscale", "muteTurbo", "MemWatchLoadOnStart",
             "MemWatchLoadFileOnStart", "MemWCollapsed", "BindToMain", "frameAdvanceLagSkip", "debuggerAutoload",
             "symbDebugEnabled", "debuggerSaveLoadDEBFiles", "debuggerDisplayROMoffsets", "fullSaveStateLoads",
             "MemView_HighlightActivity", "MemView_HighlightActivity_FadeWhenPaused", "PPUView_maskUnusedGraphics",
             "PPUView_invertTheMask", "autosaveCDL", "autoloadCDL", "autoresumeCDLogging",
             "taseditorConfig.windowIsMaximized", "taseditorConfig.findnoteMatchCase",
             "taseditorConfig.findnoteSearchUp", "taseditorConfig.followPlaybackCursor",
             "taseditorConfig.turboSeek", "taseditorConfig.autoRestoreLastPlaybackPosition",
             "taseditorConfig.recordingUsePattern", "taseditorConfig.enableLuaAutoFunction",
             "taseditorConfig.displayBranchesTree", "taseditorConfig.displayBranchScreenshots",
             "taseditorConfig.displayBranchDescriptions", "taseditorConfig.enableHotChanges",
             "taseditorConfig.followUndoContext", "taseditorConfig.followMarkerNoteContext",
             "taseditorConfig.enableGreenzoning", "taseditorConfig.autofirePatternSkipsLag",
             "taseditorConfig.autoAdjustInputAccordingToLag", "taseditorConfig.drawInputByDragging",
             "taseditorConfig.combineConsecutiveRecordingsAndDraws",
             "taseditorConfig.use1PKeysForAllSingleRecordings", "taseditorConfig.useInputKeysForColumnSet",
             "taseditorConfig.bindMarkersToInput", "taseditorConfig.emptyNewMarkerNotes",
             "taseditorConfig.oldControlSchemeForBranching", "taseditorConfig.branchesRestoreEntireMovie",
             "taseditorConfig.HUDInBranchScreenshots", "taseditorConfig.autopauseAtTheEndOfMovie",
             "taseditorConfig.lastExportedSubtitlesStatus", "taseditorConfig.projectSavingOptions_SaveInBinary",
             "taseditorConfig.projectSavingOptions_SaveMarkers",
             "taseditorConfig.projectSavingOptions_SaveBookmarks",
             "taseditorConfig.projectSavingOptions_SaveHistory",
             "taseditorConfig.projectSavingOptions_SavePianoRoll",
             "taseditorConfig.projectSavingOptions_SaveSelection", "taseditorConfig.saveCompact_SaveInBinary",
             "taseditorConfig.saveCompact_SaveMarkers", "taseditorConfig.saveCompact_SaveBookmarks",
             "taseditorConfig.saveCompact_SaveHistory", "taseditorConfig.saveCompact_SavePianoRoll",
             "taseditorConfig.saveCompact_SaveSelection", "taseditorConfig.autosaveEnabled",
             "taseditorConfig.autosaveSilent", "taseditorConfig.tooltipsEnabled", "lagCounterDisplay",
             "oldInputDisplay", "movieSubtitles", "subtitlesOnAVI", "bindSavestate", "autoMovieBackup",
             "rightClickEnabled", "fullscreenByDoubleclick", "AutoRWLoad", "RWSaveWindowPos", "backupSavestates",
             "compressSavestates", "pauseWhileActive", "enableHUDrecording", "disableMovieMessages",
             "replaceP2StartWithMicrophone", "SingleInstanceOnly", "Show_FPS"})
        list.push_back(FceuxSetting::integer(name, 1, 0));

    for (const char *name : {"ntsccol", "ntsctint", "ntschue"})
        list.push_back(FceuxSetting::integer(name, 4, 0));
    for (const char *name : {"palyo", "genie", "fs", "vgamode"})
        list.push_back(FceuxSetting::integer(quoted(name), 4, 0));
    list.push_back(FceuxSetting::integer(quoted("sound"), 4, 1));
    list.push_back(FceuxSetting::integer(quoted("sicon"), 4, 1));
    for (const char *name : {"newppu", "winspecial", "NTSCwinspecial"})
        list.push_back(FceuxSetting::integer(name, 4, 0));
    list.push_back(FceuxSetting::integer("soundrate", 4, 44100));
    for (const char *name : {"soundbuftime", "soundoptions", "soundquality"})
        list.push_back(FceuxSetting::integer(name, 4, 0));
    list.push_back(FceuxSetting::integer("soundvolume", 4, 150));
    for (const char *name : {"soundTrianglevol", "soundSquare1vol", "soundSquare2vol", "soundNoisevol",
                             "soundPCMvol", "goptions"})
        list.push_back(FceuxSetting::integer(name, 4, 0));
    for (const char *name : {"eoptions", "vmcx", "vmcy", "vmcb", "vmcf", "vmcxs", "vmcys", "vmspecial",
                             "srendline", "erendline", "srendlinep", "erendlinep"})
        list.push_back(FceuxSetting::integer(quoted(name), 4, 0));
    for (const char *name : {"directDrawModeWindowed", "directDrawModeFullscreen", "winsync"})
        list.push_back(FceuxSetting::integer(name, 4, 0));
    list.push_back(FceuxSetting::integer(quoted("988fssync"), 4, 0));
    for (const char *name : {
             "ismaximized", "maxconbskip", "ffbskip", "remotetport", "netlocalplayers", "autoHoldKey",
             "autoHoldClearKey", "frame_display", "rerecord_display", "input_display", "EnableBackgroundInput",
             "frameAdvance_Delay", "EnableAutosave", "AutosaveQty", "AutosaveFrequency", "allowUDLR",
             "debuggerFontSize", "hexeditorFontSize", "frameSkipAmt", "fps_scale_frameadvance", "ChtPosX",
             "ChtPosY", "DbgPosX", "DbgPosY", "DbgSizeX", "DbgSizeY", "MemViewSizeX", "MemViewSizeY",
             "MemView_wndx", "MemView_wndy", "MemView_HighlightActivity_FadingPeriod", "MemFind_wndx",
             "MemFind_wndy", "NTViewPosX", "NTViewPosY", "PPUViewPosX", "PPUViewPosY", "MainWindow_wndx",
             "MainWindow_wndy", "MemWatch_wndx", "MemWatch_wndy", "Monitor_wndx", "Monitor_wndy",
             "logging_options", "log_lines_option", "Tracer_wndx", "Tracer_wndy", "Tracer_wndWidth",
             "Tracer_wndHeight", "CDLogger_wndx", "CDLogger_wndy", "GGConv_wndx", "GGConv_wndy",
             "TextHookerPosX", "TextHookerPosY", "MetaPosX", "MetaPosY", "MLogPosX", "MLogPosY",
             "pauseAfterPlayback", "closeFinishedMovie", "suggestReadOnlyReplay", "AFon", "AFoff",
             "AutoFireOffset", "DesynchAutoFire", "taseditorConfig.windowX", "taseditorConfig.windowY",
             "taseditorConfig.windowWidth", "taseditorConfig.windowHeight", "taseditorConfig.savedWindowX",
             "taseditorConfig.savedWindowY", "taseditorConfig.savedWindowWidth",
             "taseditorConfig.savedWindowHeight", "taseditorConfig.findnoteWindowX",
             "taseditorConfig.findnoteWindowY", "taseditorConfig.superimpose",
             "taseditorConfig.greenzoneCapacity", "taseditorConfig.maxUndoLevels",
             "taseditorConfig.lastExportedInputType", "taseditorConfig.projectSavingOptions_GreenzoneSavingMode",
             "taseditorConfig.saveCompact_GreenzoneSavingMode", "taseditorConfig.autosavePeriod",
             "taseditorConfig.currentPattern", "ClipSidesOffset", "PPUViewRefresh", "NTViewRefresh",
             "CurrentState", "HexRowHeightBorder", "HexBackColorR", "HexBackColorG", "HexBackColorB",
             "HexForeColorR", "HexForeColorG", "HexForeColorB", "HexFreezeColorR", "HexFreezeColorG",
             "HexFreezeColorB", "RomFreezeColorR", "RomFreezeColorG", "RomFreezeColorB", "ramw_x", "ramw_y"})
        list.push_back(FceuxSetting::integer(name, 4, 0));

    list.push_back(FceuxSetting::real("winsizemulx", 1.0));
    list.push_back(FceuxSetting::real("winsizemuly", 1.0));
    list.push_back(FceuxSetting::real("tvAspectX", 4.0));
    list.push_back(FceuxSetting::real("tvAspectY", 3.0));

    // A 12-byte block with only byte 0 set; the rest stays zero.
    FceuxSetting inputType = FceuxSetting::block(quoted("InputType"), 12);
    inputType.bytes()[0] = 1;
    list.push_back(std::move(inputType));
    list.push_back(FceuxSetting::block(quoted("cpalette"), 192));
    list.push_back(FceuxSetting::block("HyperShotButtons", 336));
    list.push_back(FceuxSetting::block("FCEUD_CommandMapping", 472));
    list.push_back(FceuxSetting::block("QuizKingButtons", 504));
    list.push_back(FceuxSetting::block("FTrainerButtons", 1008));
    list.push_back(FceuxSetting::block("MahjongButtons", 1764));
    list.push_back(FceuxSetting::block("powerpadsc", 2016));

    // Pad 1 on the keyboard: A, B, Select, Start, Up, Down, Left, Right (DirectInput key codes).
    FceuxSetting pads = FceuxSetting::block("GamePadConfig", 3360);
    const uint16_t keys[] = {33, 32, 31, 28, 200, 208, 203, 205};
    for (std::size_t b = 0; b < 8; ++b) {
        // Each binding record is kBindingSize bytes long; the eight buttons of pad 1 take the
        // first eight records.
        uint8_t *record = pads.bytes() + b * FceuxConfig::kBindingSize;
        // The key code is stored little-endian at offsets 8 and 9: 200 gives bytes 200, 0 and 205
        // gives 205, 0. Offset 16 is set to 1 in each of the eight records.
        record[8] = static_cast<uint8_t>(keys[b] & 0xFF);
        record[9] = static_cast<uint8_t>(keys[b] >> 8);
        record[16] = 1;
    }
    list.push_back(std::move(pads));
    list.push_back(FceuxSetting::block("GamePadPreset1", 3360));
    list.push_back(FceuxSetting::block("GamePadPreset2", 3360));
    list.push_back(FceuxSetting::block("GamePadPreset3", 3360));
    list.push_back(FceuxSetting::block("fkbmap", 6048));
    list.push_back(FceuxSetting::block("suborkbmap", 8064));
    return list;
}

} // namespace

// Built once during static initialization and shared by every load and save.
std::vector<FceuxSetting> FceuxConfig::settings = defaultSettings();

// Starts from a map holding only "!version" = "1", which a file key of the same name overwrites.
// When the read fails, the map keeps just that entry and settings are left untouched.
bool FceuxConfig::load(TextMap &map, const std::wstring &path)
{
    map.clear();
    map["!version"] = "1";
    std::string bytes;
    if (!platform::readWholeFile(StrUtil::wideToUtf8(path), bytes))
        return false;
    parse(map, bytes);
    apply(map, settings);
    return true;
}

// A per-character state machine. Blank lines, and lines whose first non-blank is '#', are skipped.
// The key runs to the first blank, and the value runs from the next non-blank to the line end,
// keeping inner and trailing blanks. For example, "  soundrate  44100 \r\n" stores soundrate =
// "44100 ", and the '\n' then reads as an empty line.
void FceuxConfig::parse(TextMap &map, const std::string &bytes)
{
    enum class State { LineStart, Comment, Key, BeforeValue, Value };
    State state = State::LineStart;
    std::string key;
    std::string value;
    // A later line with the same key replaces the earlier value; a key with no value stores an
    // empty text.
    const auto store = [&] {
        map[key] = value;
        key.clear();
        value.clear();
        state = State::LineStart;
    };
    for (char c : bytes) {
        switch (state) {
        case State::LineStart:
            if (isBlank(c) || isLineEnd(c))
                break;
            if (c == '#') {
                state = State::Comment;
                break;
            }
            // '#' starts a comment only as the first non-blank of a line; inside a key or value it
            // is kept.
            key.assign(1, c);
            state = State::Key;
            break;
        case State::Comment:
            if (isLineEnd(c))
                state = State::LineStart;
            break;
        case State::Key:
            if (isLineEnd(c))
                store();
            else if (isBlank(c))
                state = State::BeforeValue;
            else
                key += c;
            break;
        case State::BeforeValue:
            if (isLineEnd(c)) {
                store();
            } else if (!isBlank(c)) {
                value.assign(1, c);
                state = State::Value;
            }
            break;
        case State::Value:
            if (isLineEnd(c))
                store();
            else
                value += c;
            break;
        }
    }
    // A last line without a line end is still stored; the Comment and LineStart states store
    // nothing.
    if (state == State::Key || state == State::BeforeValue || state == State::Value)
        store();
}

// Only keys named in list are read; other map entries stay for save to write back. A text setting
// (length 0) takes the text, and an empty text leaves it absent. A byte setting decodes into its
// buffer; bytes the text does not reach keep their earlier values, and a decode error is only
// logged.
void FceuxConfig::apply(const TextMap &map, std::vector<FceuxSetting> &list)
{
    for (FceuxSetting &setting : list) {
        const auto it = map.find(setting.name);
        if (it == map.end())
            continue;
        if (setting.length == 0) {
            if (it->second.empty())
                setting.value.reset();
            else
                setting.value = it->second;
            continue;
        }
        // Keep the buffer's size invariant even for an entry built by hand.
        if (!setting.value || setting.value->size() != setting.length)
            setting.value = std::string(setting.length, '\0');
        if (!textToBytes(it->second, setting.bytes(), setting.length))
            SPDLOG_DEBUG("Config error: error parsing parameter");
    }
}

// Overwrites the map entries named by list and keeps all others; an absent text setting is written
// as an empty value.
void FceuxConfig::collect(TextMap &map, const std::vector<FceuxSetting> &list)
{
    for (const FceuxSetting &setting : list) {
        if (setting.length == 0)
            map[setting.name] = setting.value.value_or(std::string());
        else if (setting.value && setting.value->size() == setting.length)
            map[setting.name] = bytesToText(setting.bytes(), setting.length);
        else // a hand-built entry without its buffer counts as zeros, never read past its end
            map[setting.name] = bytesToText(std::vector<uint8_t>(setting.length).data(), setting.length);
    }
}

// Each entry becomes "key value\n". For example, soundrate with bytes 0x44 0xAC 0 0 gives
// "soundrate 44100". An empty value still gets its space, and parse reads "key \n" back as an
// empty value.
bool FceuxConfig::save(TextMap &map, const std::wstring &path)
{
    collect(map, settings);
    std::string bytes;
    for (const auto &[key, value] : map) {
        bytes += key;
        bytes += ' ';
        bytes += value;
        bytes += '\n';
    }
    // Written beside the file and renamed over it, so a failed write leaves the old settings.
    return platform::writeWholeFile(StrUtil::wideToUtf8(path), bytes);
}

// The encoding is chosen by prefix in this order: "base64:", then "0x" or "0X" hex, then decimal,
// but decimal only for lengths 1, 2 and 4. Otherwise it returns false. At most length bytes are
// written, and bytes past those written keep their values.
bool FceuxConfig::textToBytes(const std::string &text, uint8_t *dest, std::size_t length)
{
    static const std::string kBase64Prefix = "base64:";
    if (text.compare(0, kBase64Prefix.size(), kBase64Prefix) == 0) {
        std::size_t pos = kBase64Prefix.size();
        std::size_t written = 0;
        // Stops when the text ends or the buffer is full; any text left over is ignored.
        while (pos < text.size() && written < length) {
            // A tail of fewer than four characters fails the decode, after the earlier groups have
            // already been written.
            if (text.size() - pos < 4)
                return false;
            uint32_t group = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                const auto c = static_cast<unsigned char>(text[pos + i]);
                // A byte at or above 128 would index past the 7-bit half of the table.
                if (c & 0x80)
                    return false;
                const uint8_t v = kBase64Table[128 + c];
                if (v == 0xFF)
                    return false;
                group = (group << 6) | v;
            }
            // '=' in the third place leaves one byte and in the fourth place two; for example,
            // "QQ==" gives the single byte 65.
            std::size_t count = 3;
            if (text[pos + 2] == '=')
                count = 1;
            else if (text[pos + 3] == '=')
                count = 2;
            const uint8_t triple[3] = {static_cast<uint8_t>(group >> 16), static_cast<uint8_t>(group >> 8),
                                       static_cast<uint8_t>(group)};
            for (std::size_t i = 0; i < count && written < length; ++i)
                dest[written++] = triple[i];
            pos += 4;
        }
        return true;
    }
    // For example, "0x0aFF" on a 4-byte buffer sets bytes 0 and 1 to 10 and 255 and leaves bytes 2
    // and 3 as they were; an odd last digit is dropped.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::size_t pairs = (text.size() - 2) / 2;
        for (std::size_t i = 0; i < pairs && i < length; ++i)
            dest[i] = static_cast<uint8_t>((hexDigit(text[2 + 2 * i]) << 4) | hexDigit(text[3 + 2 * i]));
        return true;
    }
    // For example, "-1" on 2 bytes gives 0xFF 0xFF; text such as "abc" gives 0 and still succeeds.
    if (length == 1 || length == 2 || length == 4) {
        const auto value = static_cast<uint32_t>(textToInt(text));
        for (std::size_t i = 0; i < length; ++i)
            dest[i] = static_cast<uint8_t>(value >> (8 * i));
        return true;
    }
    return false;
}

// Decimal little-endian for lengths 1, 2 and 4: unsigned for 1 and 2, signed for 4. Bytes FF FF
// give "65535", but FF FF FF FF give "-1". Any other length becomes base64 with '=' padding.
std::string FceuxConfig::bytesToText(const uint8_t *bytes, std::size_t length)
{
    if (length == 1)
        return std::to_string(static_cast<unsigned>(bytes[0]));
    if (length == 2)
        return std::to_string(static_cast<unsigned>(bytes[0] | (bytes[1] << 8)));
    if (length == 4) {
        const uint32_t v = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
        return std::to_string(static_cast<int32_t>(v));
    }
    std::string text = "base64:";
    // 7 characters for the prefix plus four per started group of three bytes; 12 bytes need 7 + 16
    // = 23.
    text.reserve(7 + (length + 2) / 3 * 4);
    for (std::size_t i = 0; i < length; i += 3) {
        // The last group may hold one or two bytes; missing bytes count as zero and their
        // characters become '='. A single byte 65 encodes as "QQ==".
        const std::size_t n = length - i < 3 ? length - i : 3;
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
        if (n > 1)
            group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (n > 2)
            group |= bytes[i + 2];
        text += kBase64Alphabet[(group >> 18) & 63];
        text += kBase64Alphabet[(group >> 12) & 63];
        text += n > 1 ? kBase64Alphabet[(group >> 6) & 63] : '=';
        text += n > 2 ? kBase64Alphabet[group & 63] : '=';
    }
    return text;
}

// Linear search of the shared table for an exact name, quotes included for quoted keys; nullptr
// when the name is absent. The pointer stays valid only while settings is not resized.
FceuxSetting *FceuxConfig::find(const std::string &name)
{
    for (FceuxSetting &setting : settings)
        if (setting.name == name)
            return &setting;
    return nullptr;
}
