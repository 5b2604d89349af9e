#pragma once
// Field conversion rules shared by every apifox reply record: required keys are fetched by checked
// access, optional keys may be absent or null, and a value of the wrong JSON type always raises
// the JSON library's own error (never silently becomes an empty field). Pure functions, any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace apifox::field {

using json = nlohmann::json;

// The library's arithmetic conversion also takes booleans; the service's numbers never are.
inline void requireNumber(const json &value)
{
    if (!value.is_number())
        throw json::type_error::create(
            302, std::string("type must be number, but is ") + value.type_name(), &value);
}

inline void convert(const json &value, std::string &out) { out = value.get<std::string>(); }

inline void convert(const json &value, std::int64_t &out)
{
    requireNumber(value);
    out = value.get<std::int64_t>();
}

inline void convert(const json &value, double &out)
{
    requireNumber(value);
    out = value.get<double>();
}

inline void convert(const json &value, bool &out) { out = value.get<bool>(); }

template <class Record>
void convert(const json &value, Record &out)
{
    from_json(value, out); // the record's own conversion, found by argument-dependent lookup
}

// A list is assigned only when every element converted.
template <class T>
void convert(const json &value, std::vector<T> &out)
{
    if (!value.is_array())
        throw json::type_error::create(
            302, std::string("type must be array, but is ") + value.type_name(), &value);
    std::vector<T> list;
    list.reserve(value.size());
    for (const auto &element : value) {
        T item{};
        convert(element, item);
        list.push_back(std::move(item));
    }
    out = std::move(list);
}

template <class T>
void required(const json &object, const char *key, T &out)
{
    convert(object.at(key), out);
}

template <class T>
void optional(const json &object, const char *key, std::optional<T> &out)
{
    if (!object.is_object()) {
        out.reset();
        return;
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        out.reset();
        return;
    }
    T value{};
    convert(*it, value);
    out = std::move(value);
}

} // namespace apifox::field
