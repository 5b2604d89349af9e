/*
 * Builds a separate world for each emulator test. SetUp points the application folder, settings
 * file and library file into a temporary folder whose path holds a blank and Chinese characters,
 * installs a keyboard-mode Config as the global instance and opens the library; TearDown clears
 * that instance. The static helpers make package rows that are not stored and build copy-entry
 * JSON. They also read, write, test and script files inside a package's folder, which is derived
 * from the package's type and name.
 */
#include "EmulatorTestEnv.h"

#include <nlohmann/json.hpp>

#include <filesystem>

#include "app/TkUtil.h"
#include "common/StrUtil.h"
#include "db/DbUtil.h"
#include "emulator/EmulatorUtil.h"

namespace fs = std::filesystem;

namespace tenrik::test {

void EmulatorTestEnv::SetUp()
{
    TkUtil::appDir = tmp.wfile("应用 数据/Tenrik");
    // The settings and library files below live in this folder, so it is made before the library
    // is opened.
    fs::create_directories(tmp.path() / "应用 数据" / "Tenrik");
    TkUtil::configPath = tmp.wfile("应用 数据/Tenrik/tenrik.cfg");
    config = std::make_unique<Config>();
    config->ControlMode = static_cast<int32_t>(ControlMode::KEYBOARD);
    Config::setInstance(config.get());
    DbUtil::initStorage(tmp.wfile("应用 数据/Tenrik/tenrik.db"));
    ASSERT_TRUE(DbUtil::init());
}

void EmulatorTestEnv::TearDown()
{
    // Cleared before the fixture's Config is destroyed, so the global instance never points at
    // freed memory.
    Config::setInstance(nullptr);
}

db::Emulator EmulatorTestEnv::package(int64_t id, int type, const std::string &name,
                                      std::vector<std::string> executes, const std::string &executeParam)
{
    db::Emulator row;
    row.id = id;
    row.name = name;
    row.version = "1.0";
    row.installed = true;
    row.emu_type = type;
    row.bit = 64;
    row.executes = std::move(executes);
    row.execute_param = executeParam;
    // Empty JSON arrays, so a package starts with no copy entries.
    row.key_configs = "[]";
    row.set_configs = "[]";
    return row;
}

std::string EmulatorTestEnv::entries(const std::vector<apifox::KeyConfig> &list)
{
    return nlohmann::json(list).dump();
}

apifox::KeyConfig EmulatorTestEnv::entry(const std::string &source, const std::string &target,
                                         std::optional<std::string> defaultSource)
{
    apifox::KeyConfig e;
    e.source = source;
    e.target = target;
    e.defaultsource = std::move(defaultSource);
    return e;
}

std::string EmulatorTestEnv::folder(const db::Emulator &row)
{
    return StrUtil::wideToUtf8(EmulatorUtil::getEmulatorDir(static_cast<int>(row.emu_type), row.name));
}

void EmulatorTestEnv::put(const db::Emulator &row, const std::string &relative, const std::string &bytes)
{
    writeBytes(fs::path(folder(row)) / relative, bytes);
}

std::string EmulatorTestEnv::get(const db::Emulator &row, const std::string &relative)
{
    return readBytes(fs::path(folder(row)) / relative);
}

bool EmulatorTestEnv::has(const db::Emulator &row, const std::string &relative)
{
    std::error_code ec;
    // symlink_status counts a dangling link as present, and the error_code form returns false for
    // a missing path instead of throwing.
    return fs::exists(fs::symlink_status(fs::path(folder(row)) / relative, ec));
}

void EmulatorTestEnv::script(const db::Emulator &row, const std::string &relative, const std::string &body)
{
    const fs::path path = fs::path(folder(row)) / relative;
    writeBytes(path, "#!/bin/sh\n" + body + "\n");
    // Mode 0744: the owner may run the script, and group and others may only read it.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

} // namespace tenrik::test
