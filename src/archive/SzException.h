#pragma once
// The one exception type of the binding: a message, an error code and the files that failed.
// Its text is the message, ": " and the code's message. Callbacks called by the 7-Zip library
// turn it into a COM result with toHresult instead of letting it escape.
// Thread affinity: a plain value, not shared between threads.
#include <string>
#include <system_error>
#include <vector>

#include "archive/SzTypes.h"

namespace sz {

struct FileError
{
    std::wstring path;
    std::error_code code;
};

class SzException : public std::system_error
{
public:
    SzException(const std::string &message, std::error_code code);
    SzException(const std::string &message, std::error_code code, std::wstring &&path);
    SzException(const std::string &message, std::error_code code, const std::wstring &path);
    SzException(const std::string &message, std::error_code code, std::vector<FileError> &&fileErrors);

    const std::vector<FileError> &fileErrors() const { return m_fileErrors; }
    HRESULT toHresult() const;

private:
    std::vector<FileError> m_fileErrors;
};

} // namespace sz
