// DbUtil's converters from the web service's records to library rows.
#include "db/DbUtil.h"

#include <limits>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/Config.h"
#include "app/EmulatorType.h"
#include "records/CatalogueNumber.h"
#include "records/EmulatorBase.h"
#include "records/Game.h"

namespace {

// The catalogue's number rule, but a text beyond 32 bits is refused instead of guessed.
std::optional<int32_t> decimal32(std::string_view text)
{
    // The range check refuses text whose value fits 64 bits but not 32, such as "3000000000"
    // (above 2147483647), rather than truncating it.
    const std::optional<int64_t> value = CatalogueNumber::read(text);
    if (!value || *value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

} // namespace

bool DbUtil::toDbGame(const apifox::Game &game, db::Game &row)
{
    // Both numbers are parsed before any member is set, so a refused record leaves the row as it
    // was.
    const auto id = decimal32(game.gameid);
    const auto emuType = decimal32(game.emulatorid);
    if (!id || !emuType) {
        SPDLOG_ERROR("db.toDbGame refused. gameid: {}, emulatorid: {}", game.gameid, game.emulatorid);
        return false;
    }
    row.id = *id;
    row.icon = game.icon;
    row.size = game.size;
    row.name = game.gamename;
    row.type = 1;
    // Runs on pool threads too: the settings come as one copy.
    row.lang = Config::snapshot().Lang;
    row.emu_type = *emuType;
    // Only a PC game with a non-empty play address gets it as its one file; in every other case
    // filenames is not assigned here.
    if (row.emu_type == static_cast<int32_t>(EmulatorType::PC) && game.playurl && !game.playurl->empty())
        row.filenames = {*game.playurl};
    // A record without a file name stores empty text.
    row.filename = game.filename.value_or(std::string());
    return true;
}

bool DbUtil::toDbEmulator(const apifox::EmulatorBase &emulator, db::Emulator &row)
{
    const auto bit = decimal32(emulator.system);
    if (!bit) {
        SPDLOG_ERROR("db.toDbEmulator refused. id: {}, system: {}", emulator.emulatorid, emulator.system);
        return false;
    }
    // The settings are serialised into locals before the row is touched, so a dump that throws
    // leaves the row unchanged.
    std::string keyConfigs, setConfigs;
    try {
        keyConfigs = nlohmann::json(emulator.keyconfig).dump();
        setConfigs = nlohmann::json(emulator.setconfig).dump();
    } catch (const std::exception &e) {
        SPDLOG_ERROR("db.toDbEmulator refused. id: {}, what: {}", emulator.emulatorid, e.what());
        return false;
    }
    row.id = emulator.emulatorid;
    row.name = emulator.name;
    row.version = emulator.version;
    row.download_url = emulator.downloadurl;
    row.update_time = emulator.updatetime;
    row.desc = emulator.description;
    row.emu_type = emulator.emulatortype;
    // bit is the record's "system" text read as a number.
    row.bit = *bit;
    row.executes = emulator.execute;
    row.execute_param = emulator.executeparam;
    row.config_type = emulator.configtype;
    row.key_configs = std::move(keyConfigs);
    row.set_configs = std::move(setConfigs);
    // Without dependencies in the record, the row keeps whatever value it already held.
    if (emulator.dependencies)
        row.dependencies = *emulator.dependencies;
    return true;
}
