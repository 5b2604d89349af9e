#pragma once
// A world of the test's own for the emulator code: an application folder (with a blank and
// Chinese characters in its path), the settings, the library and emulator packages installed in
// their folders; the "emulators" are shell scripts run as native programs unless a test installs
// a Windows program.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Config.h"
#include "db/Emulator.h"
#include "db/Game.h"
#include "records/KeyConfig.h"
#include "support/TempDir.h"

namespace tenrik::test {

class EmulatorTestEnv : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A package row (not stored).
    static db::Emulator package(int64_t id, int type, const std::string &name,
                                std::vector<std::string> executes, const std::string &executeParam = {});
    // The JSON text of a list of copy entries.
    static std::string entries(const std::vector<apifox::KeyConfig> &list);
    static apifox::KeyConfig entry(const std::string &source, const std::string &target,
                                   std::optional<std::string> defaultSource = std::nullopt);

    // The package's folder, UTF-8, "/" separated.
    static std::string folder(const db::Emulator &row);
    // Writes a file inside the package's folder.
    static void put(const db::Emulator &row, const std::string &relative, const std::string &bytes);
    static std::string get(const db::Emulator &row, const std::string &relative);
    static bool has(const db::Emulator &row, const std::string &relative);
    // An executable shell script inside the package's folder.
    static void script(const db::Emulator &row, const std::string &relative, const std::string &body);

    TempDir tmp;
    std::unique_ptr<Config> config;
};

} // namespace tenrik::test
