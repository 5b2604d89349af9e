/*
 * SzInFormat wraps a one-byte handler identifier and compares by that value alone. SzInOutFormat
 * adds what writing needs: an extension, a default method and a word of FormatFeatures bits
 * queried with hasFeature. Equality is inherited, so two formats are equal whenever their
 * identifiers match, whatever their other fields; this is how a check like m_format == format::Zip
 * works on an SzInOutFormat reference.
 */
#pragma once
// Archive formats by their 7-Zip handler identifier, the writable formats with their default
// extension, method and feature bits, and the compression methods.
// Thread affinity: constants, any thread.
#include <cstdint>

namespace sz {

enum class SzCompressionMethod : uint32_t { Copy = 0, Deflate = 1, Deflate64 = 2, BZip2 = 3, Lzma = 4, Lzma2 = 5, Ppmd = 6 };

// The method's name in archive properties; "Unknown" for any other value.
const wchar_t *methodName(SzCompressionMethod method);

// Bit flags, combined with OR into each format's features word.
enum FormatFeatures : uint32_t {
    MultipleFiles = 1,
    SolidArchive = 2,
    CompressionLevel = 4,
    Encryption = 8,
    HeaderEncryption = 16,
    MultipleMethods = 32,
};

enum class OverwriteMode : uint32_t { None = 0, Overwrite = 1, Skip = 2 };

class SzInFormat
{
public:
    // Explicit, so a bare integer does not silently convert to a format.
    constexpr explicit SzInFormat(uint8_t value) : m_value(value) {}
    constexpr uint8_t value() const { return m_value; }
    constexpr bool operator==(const SzInFormat &other) const { return m_value == other.m_value; }
    constexpr bool operator!=(const SzInFormat &other) const { return m_value != other.m_value; }

private:
    uint8_t m_value;
};

class SzInOutFormat : public SzInFormat
{
public:
    constexpr SzInOutFormat(uint8_t value, const wchar_t *extension, SzCompressionMethod method, uint32_t features)
        : SzInFormat(value), m_extension(extension), m_method(method), m_features(features)
    {
    }
    constexpr const wchar_t *extension() const { return m_extension; }
    constexpr SzCompressionMethod defaultMethod() const { return m_method; }
    constexpr uint32_t features() const { return m_features; }
    // True when any bit of the given flag is set in the word.
    constexpr bool hasFeature(FormatFeatures feature) const { return (m_features & feature) != 0; }

private:
    const wchar_t *m_extension;
    SzCompressionMethod m_method;
    uint32_t m_features;
};

namespace format {

// The split-volume pseudo-format.
inline constexpr SzInFormat Split{0xEA};

// Zip's word 0x2D is 1|4|8|32: several files, a level, encryption and a choice of method, but no
// solid mode and no header encryption.
inline constexpr SzInOutFormat Zip{0x01, L".zip", SzCompressionMethod::Deflate, 0x2D};
// 0x04 is CompressionLevel alone, so the format holds one file and compress rejects several paths.
inline constexpr SzInOutFormat BZip2{0x02, L".bz2", SzCompressionMethod::BZip2, 0x04};
// 0x3F sets all six feature bits.
inline constexpr SzInOutFormat SevenZip{0x07, L".7z", SzCompressionMethod::Lzma2, 0x3F};
inline constexpr SzInOutFormat Xz{0x0C, L".xz", SzCompressionMethod::Lzma2, 0x04};
inline constexpr SzInOutFormat Wim{0xE6, L".wim", SzCompressionMethod::Copy, 0x01};
inline constexpr SzInOutFormat Tar{0xEE, L".tar", SzCompressionMethod::Copy, 0x01};
inline constexpr SzInOutFormat GZip{0xEF, L".gz", SzCompressionMethod::Deflate, 0x04};

} // namespace format

} // namespace sz
