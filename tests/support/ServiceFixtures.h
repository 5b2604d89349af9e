#pragma once
// Replies of the maker's web service as the client's records expect them, for the test service
// and for record tests. Every function returns a fresh JSON value.
#include <string>

#include <nlohmann/json.hpp>

namespace tenrik::test::fixtures {

// A catalogue game with all 60 keys (optional ones partly null). Ids are decimal texts.
nlohmann::json game(int id, const std::string &name = std::string(),
                    const std::string &emulatorid = "125",
                    const std::string &emulatorshortname = "fc",
                    const std::string &categoryid = "1");
// The same game with only its eight required keys.
nlohmann::json minimalGame(int id);
nlohmann::json groupItem(const std::string &id, const std::string &name, int count);
// One page of the game list (status 1) holding `games`, with filter groups.
nlohmann::json gameList(const nlohmann::json &games);
nlohmann::json featuredPage();
nlohmann::json adItem(int id);
nlohmann::json specialItem(int id);
nlohmann::json carousel();
nlohmann::json downloadUrl(const std::string &baseUrl, int gameid);
nlohmann::json userInfo(int uid);
nlohmann::json updateInfo(const std::string &version);
// An emulator package with configuration-copy entries.
nlohmann::json emulator(int id, const std::string &name);
// The "data" object of the emulator list: platform code to list of emulators.
nlohmann::json emulators();
nlohmann::json moduleItem(int id, const std::string &name);
nlohmann::json modules();
nlohmann::json contactUs();
nlohmann::json uploadReply(const std::string &fullurl, const std::string &url);

} // namespace tenrik::test::fixtures
