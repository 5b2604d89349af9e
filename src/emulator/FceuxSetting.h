#pragma once
// One FCEUX setting as the configuration codec keeps it: a key with either a fixed-size byte
// buffer (integers, doubles, binary blocks) or, for length 0, a text that may be absent.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class FceuxSetting
{
public:
    // A text setting (length 0), absent.
    static FceuxSetting text(std::string name);
    // An integer of 1, 2 or 4 bytes, stored little-endian.
    static FceuxSetting integer(std::string name, std::size_t length, int64_t initial);
    // A double-precision number (8 bytes, little-endian IEEE 754).
    static FceuxSetting real(std::string name, double initial);
    // A binary block of `length` zero bytes.
    static FceuxSetting block(std::string name, std::size_t length);

    // The bytes of a setting with length > 0 (exactly `length` of them).
    uint8_t *bytes();
    const uint8_t *bytes() const;

    // The key text, quotation marks included where FCEUX has them.
    std::string name;
    // Length > 0: always holds exactly `length` bytes. Length 0: the text, or nullopt when absent.
    std::optional<std::string> value;
    // 0 (text), 1, 2, 4 (integers), 8 (double) or the size of a binary block.
    std::size_t length = 0;
};
