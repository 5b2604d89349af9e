/*
 * Holds one catalogue entry almost entirely as strings, even counts and flags; the eight members
 * without std::optional are the keys from_json requires, and the rest stay empty when a key is
 * absent or null.
 */
#pragma once
// One game of the catalogue as the service describes it: a plain value, filled from JSON only.
// Any thread; it also travels in queued signals and variants.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QMetaType>
#include <QString>
#include <nlohmann/json_fwd.hpp>

namespace apifox {

struct Game
{
    // A list that is present must hold only strings; one non-string element makes the conversion
    // throw.
    std::optional<std::vector<std::string>> allscreens;
    std::optional<std::string> app_alias_name;
    std::optional<std::string> bad;
    std::optional<std::string> carfreestr;
    std::optional<std::string> categoryid;
    std::string categoryshortname;
    std::optional<std::string> description;
    std::optional<std::string> directx;
    std::optional<std::string> dotnet;
    std::optional<std::string> download_price;
    std::optional<std::string> downloads;
    std::optional<std::string> emucore;
    std::string emulatorid;
    std::string emulatorshortname;
    std::optional<std::string> fbnname;
    std::optional<std::string> fee;
    std::optional<std::string> fid;
    std::optional<std::string> filename;
    std::optional<std::string> filesize;
    std::string gameid;
    std::string gamename;
    std::optional<std::string> good;
    std::string icon;
    // The is_ flags are strings: a JSON true or false here throws a type error rather than
    // converting.
    std::optional<std::string> is_comment;
    std::optional<std::string> is_control;
    std::optional<std::string> is_copyright;
    std::optional<std::string> is_download;
    std::optional<std::string> is_fight;
    std::optional<std::string> is_handle;
    std::optional<std::string> is_ol;
    std::optional<std::string> is_pk;
    std::optional<std::string> is_pthrough;
    std::optional<std::string> is_try;
    std::optional<std::string> isrootdir;
    std::optional<std::string> language;
    std::optional<std::string> max;
    std::optional<std::string> min;
    // The only integer member; because the key is required, every successful conversion overwrites
    // the default 0.
    std::int64_t needsize = 0;
    std::optional<std::string> orgname;
    std::optional<std::string> package_name;
    std::optional<std::string> pcver;
    std::optional<std::string> playurl;
    std::optional<std::string> rating;
    std::optional<std::string> req_device_version;
    std::optional<std::string> req_system_version;
    std::optional<std::string> share_reason;
    std::string size;
    std::optional<std::string> start_sell_time;
    std::optional<std::string> storeurl;
    std::optional<std::string> topicon;
    std::optional<std::string> tv_icon;
    std::optional<std::string> uid;
    std::optional<std::string> updatedtime;
    std::optional<std::string> username;
    std::optional<std::string> vcver;
    std::optional<std::string> version;
    std::optional<std::string> versioncode;
    std::optional<std::string> video_thumbnail;
    std::optional<std::string> video_url;
    std::optional<std::string> vr;

    // "language" translated word by word for display; the "|" separators are kept.
    static QString translatedLanguage(const Game &game);
};

// Declared beside Game so field::convert finds it by argument-dependent lookup; the Game lists of
// FeaturedPage and GameList rely on this.
void from_json(const nlohmann::json &j, Game &game);

} // namespace apifox

// Placed at global scope as the macro requires; it makes Game known to Qt's meta-type system,
// which QVariant needs in order to hold one.
Q_DECLARE_METATYPE(apifox::Game)
