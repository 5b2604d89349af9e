#pragma once
// The demo catalogue: the data folder's JSON turned into the replies of the maker's web service.
// Loaded once; answering is read-only apart from the user counter, and locked by the server.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class DemoCatalogue
{
public:
    // Reads every file of the data folder; throws std::runtime_error naming a bad file.
    // `base` replaces "{base}" in every reply; packages are looked up under `packagesDir`.
    DemoCatalogue(const std::string &dataDir, const std::string &packagesDir, const std::string &base);

    nlohmann::json featured() const;
    nlohmann::json gameList(int page, int pageSize, const std::string &categoryid,
                            const std::string &emulatorid, const std::string &language,
                            const std::string &keyword, const std::string &orderby) const;
    nlohmann::json gameInfo(const std::string &gameid) const;
    nlohmann::json searchNames(const std::string &keyword) const;
    nlohmann::json registerUser();
    nlohmann::json downloadUrl(const std::string &gameid, const std::string &ticket) const;
    // The update check's reply: the current version, or a newer one when offered.
    nlohmann::json update(bool newer) const { return newer ? m_newerUpdate : m_update; }
    nlohmann::json carousel() const { return m_carousel; }
    nlohmann::json modules() const { return m_modules; }
    nlohmann::json emulators() const { return m_emulators; }
    nlohmann::json contact() const { return m_contact; }

private:
    // A full catalogue record (all keys) for one game of the data.
    nlohmann::json fullGame(const nlohmann::json &game) const;
    const nlohmann::json *findGame(const std::string &gameid) const;
    nlohmann::json gamesById(const nlohmann::json &ids) const;
    nlohmann::json groups() const;

    std::string m_packagesDir;
    std::string m_base;
    nlohmann::json m_catalogue;
    nlohmann::json m_carousel;
    nlohmann::json m_modules;
    nlohmann::json m_emulators;
    nlohmann::json m_contact;
    nlohmann::json m_update;
    nlohmann::json m_newerUpdate;
    int m_nextUid = 10000;
};
