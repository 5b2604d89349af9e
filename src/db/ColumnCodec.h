#pragma once
// How a member type is declared, bound and read: 64- and 32-bit integers and booleans as
// INTEGER, UTF-8 and wide strings as TEXT (wide strings converted to UTF-8), lists of strings as
// JSON text in a BLOB column. Stateless, any thread.
#include <cstdint>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "common/StrUtil.h"
#include "db/SqlStatement.h"
#include "db/StringListBinder.h"

namespace db::orm {

template <class T>
struct ColumnCodec;

template <>
struct ColumnCodec<int64_t>
{
    static constexpr const char *sqlType = "INTEGER";
    static constexpr const char *neutral = "0";
    static void bind(SqlStatement &s, int i, int64_t v) { s.bind(i, v); }
    static void read(const SqlStatement &s, int c, int64_t &v, const std::string &) { v = s.columnInt64(c); }
};

template <>
struct ColumnCodec<int32_t>
{
    static constexpr const char *sqlType = "INTEGER";
    static constexpr const char *neutral = "0";
    static void bind(SqlStatement &s, int i, int32_t v) { s.bind(i, static_cast<int64_t>(v)); }
    static void read(const SqlStatement &s, int c, int32_t &v, const std::string &)
    {
        v = static_cast<int32_t>(s.columnInt64(c));
    }
};

template <>
struct ColumnCodec<bool>
{
    static constexpr const char *sqlType = "INTEGER";
    static constexpr const char *neutral = "0";
    static void bind(SqlStatement &s, int i, bool v) { s.bind(i, static_cast<int64_t>(v ? 1 : 0)); }
    static void read(const SqlStatement &s, int c, bool &v, const std::string &) { v = s.columnInt64(c) != 0; }
};

template <>
struct ColumnCodec<std::string>
{
    static constexpr const char *sqlType = "TEXT";
    static constexpr const char *neutral = "''";
    static void bind(SqlStatement &s, int i, const std::string &v) { s.bind(i, v); }
    static void read(const SqlStatement &s, int c, std::string &v, const std::string &)
    {
        v.assign(s.columnText(c));
    }
};

template <>
struct ColumnCodec<std::wstring>
{
    static constexpr const char *sqlType = "TEXT";
    static constexpr const char *neutral = "''";
    static void bind(SqlStatement &s, int i, const std::wstring &v) { s.bind(i, StrUtil::wideToUtf8(v)); }
    static void read(const SqlStatement &s, int c, std::wstring &v, const std::string &)
    {
        v = StrUtil::utf8ToWide(std::string(s.columnText(c)));
    }
};

template <>
struct ColumnCodec<std::vector<std::string>>
{
    static constexpr const char *sqlType = "BLOB";
    static constexpr const char *neutral = "'[]'";
    static void bind(SqlStatement &s, int i, const std::vector<std::string> &v)
    {
        s.bind(i, StringListBinder::toText(v));
    }
    // A damaged value costs only itself: it reads as an empty list, so the other rows and
    // columns of a query still arrive.
    static void read(const SqlStatement &s, int c, std::vector<std::string> &v, const std::string &column)
    {
        if (s.isNull(c)) {
            v.clear();
            return;
        }
        try {
            v = StringListBinder::fromText(s.columnText(c));
        } catch (const std::exception &e) {
            SPDLOG_ERROR("db column {} holds a damaged list, read as empty. what: {}", column, e.what());
            v.clear();
        }
    }
};

} // namespace db::orm
