#pragma once
// One configuration-copy entry of an emulator package: where a configuration file comes from and
// where it goes. Stored as JSON text in the emulator table and read by the configuration copy.
// Plain value type; the conversions are pure and callable from any thread.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace apifox {

struct KeyConfig
{
    std::optional<std::string> defaultsource;
    std::string source;
    std::string target;

    bool operator==(const KeyConfig &) const = default;
};

// "defaultsource" is written as null when absent, so every object carries exactly three keys.
inline void to_json(nlohmann::json &j, const KeyConfig &c)
{
    j = nlohmann::json::object();
    j["defaultsource"] = c.defaultsource ? nlohmann::json(*c.defaultsource) : nlohmann::json(nullptr);
    j["source"] = c.source;
    j["target"] = c.target;
}

// A missing or null "defaultsource" is absent; "source" and "target" are required strings. Errors
// are the JSON library's own (out_of_range 403, type_error 302/304) and reach the caller.
inline void from_json(const nlohmann::json &j, KeyConfig &c)
{
    std::optional<std::string> defaultsource;
    if (j.is_object()) {
        auto it = j.find("defaultsource");
        if (it != j.end() && !it->is_null())
            defaultsource = it->get<std::string>();
    }
    std::string source = j.at("source").get<std::string>();
    std::string target = j.at("target").get<std::string>();
    c.defaultsource = std::move(defaultsource);
    c.source = std::move(source);
    c.target = std::move(target);
}

} // namespace apifox
