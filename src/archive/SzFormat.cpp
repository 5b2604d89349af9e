/*
 * Maps each compression method to the name written into archive properties, such as the "m" or "0"
 * entry a compressor builds.
 */
#include "archive/SzFormat.h"

namespace sz {

const wchar_t *methodName(SzCompressionMethod method)
{
    switch (method) {
    case SzCompressionMethod::Copy: return L"Copy";
    case SzCompressionMethod::Deflate: return L"Deflate";
    case SzCompressionMethod::Deflate64: return L"Deflate64";
    case SzCompressionMethod::BZip2: return L"BZip2";
    case SzCompressionMethod::Lzma: return L"LZMA";
    case SzCompressionMethod::Lzma2: return L"LZMA2";
    case SzCompressionMethod::Ppmd: return L"PPMd";
    }
    // Reached only for values outside the enumeration, such as the integer 7 cast to the type.
    return L"Unknown";
}

} // namespace sz
