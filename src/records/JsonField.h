#pragma once
// Field conversion rules shared by every apifox reply record: required keys are fetched by checked
// access, optional keys may be absent or null, and a value of the wrong JSON type always raises
// the JSON library's own error (never silently becomes an empty field). Pure functions, any thread.
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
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

// A number of the service as an integer of type T. A value outside T's range ({"status":1e300},
// 2^64 - 1 into a signed field) raises the JSON library's out-of-range error instead of becoming
// an undefined or wrapped value; a fraction within the range is cut towards zero, as the
// library's own conversion does.
template <class T>
T integer(const json &value)
{
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    requireNumber(value);
    using Limits = std::numeric_limits<T>;
    bool inRange = false;
    if (value.is_number_unsigned()) {
        inRange = value.get<std::uint64_t>() <= static_cast<std::uint64_t>(Limits::max());
    } else if (value.is_number_integer()) {
        const std::int64_t v = value.get<std::int64_t>();
        if constexpr (Limits::is_signed)
            inRange = v >= static_cast<std::int64_t>(Limits::min()) && v <= static_cast<std::int64_t>(Limits::max());
        else
            inRange = v >= 0 && static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(Limits::max());
    } else {
        // min and max + 1 are powers of two, exact as doubles; NaN is in no range.
        const double v = value.get<double>();
        const double above = static_cast<double>(Limits::max() / 2 + 1) * 2.0;
        const bool aboveMin = Limits::is_signed ? v >= static_cast<double>(Limits::min()) : v > -1.0;
        inRange = aboveMin && v < above;
    }
    if (!inRange)
        throw json::out_of_range::create(406, "number out of range of the field: " + value.dump(), &value);
    return value.get<T>();
}

inline void convert(const json &value, std::string &out) { out = value.get<std::string>(); }

inline void convert(const json &value, std::int64_t &out) { out = integer<std::int64_t>(value); }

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
