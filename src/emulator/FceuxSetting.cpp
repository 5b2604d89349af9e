/*
 * Factories build each kind of setting. Numbers are kept as their little-endian bytes in a string
 * of the setting's length, so the codec can treat integers, doubles and blocks alike as raw bytes.
 */
#include "emulator/FceuxSetting.h"

#include <cstring>

FceuxSetting FceuxSetting::text(std::string name)
{
    FceuxSetting s;
    s.name = std::move(name);
    s.length = 0;
    return s;
}

FceuxSetting FceuxSetting::integer(std::string name, std::size_t length, int64_t initial)
{
    FceuxSetting s = block(std::move(name), length);
    // The unsigned cast keeps two's complement, so -1 with length 2 becomes FF FF.
    auto v = static_cast<uint64_t>(initial);
    for (std::size_t i = 0; i < length; ++i)
        (*s.value)[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

FceuxSetting FceuxSetting::real(std::string name, double initial)
{
    uint64_t bits = 0;
    // memcpy takes the double's bit pattern with no numeric conversion.
    std::memcpy(&bits, &initial, sizeof bits);
    return integer(std::move(name), 8, static_cast<int64_t>(bits));
}

FceuxSetting FceuxSetting::block(std::string name, std::size_t length)
{
    FceuxSetting s;
    s.name = std::move(name);
    s.length = length;
    s.value = std::string(length, '\0');
    return s;
}

uint8_t *FceuxSetting::bytes()
{
    return reinterpret_cast<uint8_t *>(value->data());
}

const uint8_t *FceuxSetting::bytes() const
{
    return reinterpret_cast<const uint8_t *>(value->data());
}
