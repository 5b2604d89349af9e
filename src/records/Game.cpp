/*
 * Converts one catalogue entry from JSON and builds the display form of its language list.
 * from_json requires eight keys and reads the rest as optional. translatedLanguage works on an
 * already filled Game, so it runs after conversion and needs no JSON.
 */
#include "records/Game.h"

#include <QCoreApplication>
#include <QStringList>
#include <nlohmann/json.hpp>

#include "common/StrUtil.h"
#include "records/JsonField.h"

namespace apifox {

// Keys are read in the order the struct declares them; a throw on one key leaves every member
// before it assigned, so a caller that catches holds a half-filled Game.
void from_json(const nlohmann::json &j, Game &game)
{
    // Optional keys may be absent or null, but a present value must have the declared type:
    // "downloads": 12 throws, while "downloads": "12" is stored.
    field::optional(j, "allscreens", game.allscreens);
    field::optional(j, "app_alias_name", game.app_alias_name);
    field::optional(j, "bad", game.bad);
    field::optional(j, "carfreestr", game.carfreestr);
    field::optional(j, "categoryid", game.categoryid);
    field::required(j, "categoryshortname", game.categoryshortname);
    field::optional(j, "description", game.description);
    field::optional(j, "directx", game.directx);
    field::optional(j, "dotnet", game.dotnet);
    field::optional(j, "download_price", game.download_price);
    field::optional(j, "downloads", game.downloads);
    field::optional(j, "emucore", game.emucore);
    field::required(j, "emulatorid", game.emulatorid);
    field::required(j, "emulatorshortname", game.emulatorshortname);
    field::optional(j, "fbnname", game.fbnname);
    field::optional(j, "fee", game.fee);
    field::optional(j, "fid", game.fid);
    field::optional(j, "filename", game.filename);
    field::optional(j, "filesize", game.filesize);
    field::required(j, "gameid", game.gameid);
    field::required(j, "gamename", game.gamename);
    field::optional(j, "good", game.good);
    field::required(j, "icon", game.icon);
    field::optional(j, "is_comment", game.is_comment);
    field::optional(j, "is_control", game.is_control);
    field::optional(j, "is_copyright", game.is_copyright);
    field::optional(j, "is_download", game.is_download);
    field::optional(j, "is_fight", game.is_fight);
    field::optional(j, "is_handle", game.is_handle);
    field::optional(j, "is_ol", game.is_ol);
    field::optional(j, "is_pk", game.is_pk);
    field::optional(j, "is_pthrough", game.is_pthrough);
    field::optional(j, "is_try", game.is_try);
    field::optional(j, "isrootdir", game.isrootdir);
    field::optional(j, "language", game.language);
    field::optional(j, "max", game.max);
    field::optional(j, "min", game.min);
    // needsize is the one integer: it must be a JSON number within int64 range; a boolean or a
    // string such as "1024" throws, and 1024.9 becomes 1024.
    field::required(j, "needsize", game.needsize);
    field::optional(j, "orgname", game.orgname);
    field::optional(j, "package_name", game.package_name);
    field::optional(j, "pcver", game.pcver);
    field::optional(j, "playurl", game.playurl);
    field::optional(j, "rating", game.rating);
    field::optional(j, "req_device_version", game.req_device_version);
    field::optional(j, "req_system_version", game.req_system_version);
    field::optional(j, "share_reason", game.share_reason);
    // size, unlike needsize, must be a JSON string, so "size": 1024 throws.
    field::required(j, "size", game.size);
    field::optional(j, "start_sell_time", game.start_sell_time);
    field::optional(j, "storeurl", game.storeurl);
    field::optional(j, "topicon", game.topicon);
    field::optional(j, "tv_icon", game.tv_icon);
    field::optional(j, "uid", game.uid);
    field::optional(j, "updatedtime", game.updatedtime);
    field::optional(j, "username", game.username);
    field::optional(j, "vcver", game.vcver);
    field::optional(j, "version", game.version);
    field::optional(j, "versioncode", game.versioncode);
    field::optional(j, "video_thumbnail", game.video_thumbnail);
    field::optional(j, "video_url", game.video_url);
    field::optional(j, "vr", game.vr);
}

QString Game::translatedLanguage(const Game &game)
{
    // An absent language becomes the empty string and goes through the same split.
    const std::string language = game.language.value_or(std::string());
    QStringList words;
    // Each piece is looked up in the "TK" translation context; Qt returns the source text when no
    // translation is installed, so "English|Japanese" comes back unchanged without one.
    for (const std::string &word : StrUtil::split(language, "|"))
        words << QCoreApplication::translate("TK", word.c_str());
    // Joined with '|' again, so the pieces keep their order and separators.
    return words.join(QLatin1Char('|'));
}

} // namespace apifox
