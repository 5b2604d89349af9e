/*
 * Stores the state that archive handlers share; the library is kept by reference and must outlive
 * the handler, and the password is moved in.
 */
#include "archive/SzAbstractArchiveHandler.h"

namespace sz {

SzAbstractArchiveHandler::SzAbstractArchiveHandler(const SzLibrary &library, std::wstring password,
                                                   OverwriteMode mode)
    : m_library(library), m_password(std::move(password)), m_overwriteMode(mode)
{
}

SzAbstractArchiveHandler::~SzAbstractArchiveHandler() = default;

void SzAbstractArchiveHandler::setPassword(std::wstring password)
{
    m_password = std::move(password);
}

} // namespace sz
