#pragma once
// fmt 9 instantiates its whole formatting engine (detail::vformat_to<char>, with the integer and
// floating-point writers) in every file that logs, although libfmt exports that instance. Declaring
// it extern makes each file use the library's copy: about 5 s less compile time per file at -O2.
// fmt 10 declares it in its own header.
#include <fmt/format.h>

#if FMT_VERSION >= 90000 && FMT_VERSION < 100000 && !defined(FMT_HEADER_ONLY)
FMT_BEGIN_NAMESPACE
namespace detail {
extern template FMT_API void vformat_to<char>(buffer<char> &, basic_string_view<char>,
                                             basic_format_args<FMT_BUFFER_CONTEXT(char)>,
                                             locale_ref);
} // namespace detail
FMT_END_NAMESPACE
#endif
