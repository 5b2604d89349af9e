// Service requests: the version check on the update host and the lists of the data host.
#include "web/TKHttp.h"

#include "records/JsonField.h"
#include "web/TypedRequest.h"

// The version check sends one fixed "v" value to the update host and passes no cache key, unlike
// the list requests below, which each name one.
int TKHttp::checkUpdate(apifox::UpdateInfo &out, MsgPtr msg)
{
    const httplib::Params params = {{"v", "1.0.6"}};
    return loopPost(out, UPDATE_URL, "/pc_version.php", params, msg, nullptr);
}

int TKHttp::getAdList(apifox::CarouselResp &out, MsgPtr msg)
{
    // The key carries clientParams(), so each set of client parameters has its own cached
    // carousel.
    const std::string key = "carousel" + clientParams();
    return getAndParse(out, "/index/index/getAdList/", msg, &key);
}

int TKHttp::getModules(apifox::ModuleResp &out, MsgPtr msg)
{
    // A fixed key: one cached module list, whatever the client parameters are.
    const std::string key = "getModules";
    return getAndParse(out, "/index/index/modules/", msg, &key);
}

int TKHttp::getEmulators(std::map<std::string, std::vector<apifox::EmulatorBase>> &out, MsgPtr msg)
{
    const std::string key = "getEmulators";
    nlohmann::json reply;
    // Fetched as raw JSON because "data" is an object of named groups and is converted here, group
    // by group.
    int code = get(reply, "/index/index/emulators/", msg, &key);
    if (code != RESULT_OK)
        return code;
    try {
        const nlohmann::json &data = reply.at("data");
        // at() throws when "data" is missing; a value that is not an object throws a type_error
        // here, so both reach the same catch as a failed element conversion.
        if (!data.is_object())
            throw nlohmann::json::type_error::create(
                302, std::string("type must be object, but is ") + data.type_name(), &data);
        // Groups fill a local map, so `out` is replaced only once every group has converted; on
        // any failure it keeps what it held.
        std::map<std::string, std::vector<apifox::EmulatorBase>> groups;
        for (const auto &[name, list] : data.items())
            apifox::field::convert(list, groups[name]);
        out = std::move(groups);
    } catch (const std::exception &e) {
        // The cached reply is dropped so the next call asks the service again instead of meeting
        // the same unreadable entry.
        printException(e, code, msg, reply);
        code = RESULT_JSON;
        dropCache(key);
    }
    return code;
}

int TKHttp::getContactUs(apifox::ContactUs &out, MsgPtr msg)
{
    const std::string key = "contactUs";
    return getAndParse(out, "/api/index/contactus/", msg, &key);
}
