#pragma once
// Lets log calls take QString arguments directly: "{}" prints the text as UTF-8.
#include <QString>
#include <fmt/format.h>

template<>
struct fmt::formatter<QString> : fmt::formatter<fmt::string_view>
{
    template<typename FormatContext>
    auto format(const QString &s, FormatContext &ctx) const
    {
        const QByteArray utf8 = s.toUtf8();
        return fmt::formatter<fmt::string_view>::format(
            fmt::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), ctx);
    }
};
