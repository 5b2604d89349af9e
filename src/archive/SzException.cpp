/*
 * Constructs SzException with an optional list of failed files, and maps the exception's code to a
 * COM result for callers that must return one.
 */
#include "archive/SzException.h"

#include "archive/SzErrorCategory.h"

namespace sz {

SzException::SzException(const std::string &message, std::error_code code)
    : std::system_error(code, message)
{
}

// The single-path forms record that path with the exception's own code.
SzException::SzException(const std::string &message, std::error_code code, std::wstring &&path)
    : std::system_error(code, message)
{
    m_fileErrors.push_back({std::move(path), code});
}

SzException::SzException(const std::string &message, std::error_code code, const std::wstring &path)
    : std::system_error(code, message)
{
    m_fileErrors.push_back({path, code});
}

SzException::SzException(const std::string &message, std::error_code code, std::vector<FileError> &&fileErrors)
    : std::system_error(code, message), m_fileErrors(std::move(fileErrors))
{
    fileErrors.clear();
}

// HRESULT-category codes come back as they are. System codes above 0 become 0x8007 plus their low
// 16 bits, so errno 13 gives 0x8007000D, and 0 or below passes through unchanged.
HRESULT SzException::toHresult() const
{
    const std::error_code &c = code();
    if (c.category() == hresultCategory())
        return c.value();
    if (c.category() == std::system_category()) {
        if (c.value() <= 0)
            return c.value();
        return static_cast<HRESULT>(0x80070000U | (static_cast<uint32_t>(c.value()) & 0xFFFFU));
    }
    // Codes of other categories are matched against these conditions in table order. The first
    // equivalent condition wins, and no match gives E_FAIL.
    static const struct
    {
        std::errc condition;
        uint32_t result;
    } table[] = {
        {std::errc::bad_file_descriptor, 0x80070006}, {std::errc::invalid_argument, 0x80070057},
        {std::errc::not_a_directory, 0x8007010B},     {std::errc::function_not_supported, 0x80004001},
        {std::errc::no_space_on_device, 0x80070070},  {std::errc::no_such_file_or_directory, 0x80070003},
        {std::errc::not_enough_memory, 0x8007000E},   {std::errc::not_supported, 0x80004002},
        {std::errc::file_exists, 0x80070050},         {std::errc::operation_canceled, 0x80004004},
        {std::errc::permission_denied, 0x80070005},
    };
    for (const auto &entry : table) {
        if (c == entry.condition)
            return static_cast<HRESULT>(entry.result);
    }
    return E_FAIL;
}

} // namespace sz
