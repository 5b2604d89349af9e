#include "platform/RegTypes.h"

#include <QString>

namespace platform {

std::vector<uint8_t> utf16leBytes(const std::wstring &text, bool terminate)
{
    const std::u16string u = QString::fromStdWString(text).toStdU16String();
    std::vector<uint8_t> out;
    out.reserve((u.size() + 1) * 2);
    for (char16_t c : u) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    if (terminate) {
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

std::wstring fromUtf16le(const uint8_t *data, size_t size)
{
    std::u16string u;
    for (size_t i = 0; i + 1 < size; i += 2)
        u.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    return QString::fromStdU16String(u).toStdWString();
}

RegValue RegValue::string(const std::string &name, const std::wstring &text, uint32_t type)
{
    return RegValue{name, type, utf16leBytes(text, true)};
}

RegValue RegValue::dword(const std::string &name, uint32_t number)
{
    return RegValue{name, REG_DWORD,
                    {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                     static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)}};
}

std::wstring RegValue::text() const
{
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return {};
    std::wstring t = fromUtf16le(data.data(), data.size());
    return t.substr(0, t.find(L'\0'));
}

} // namespace platform
