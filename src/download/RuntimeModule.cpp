/*
 * Wraps an unchanging module record with an atomic status, where INT64_MIN marks a status never
 * set, so readers get an empty optional.
 */
#include "download/RuntimeModule.h"

#include <utility>

RuntimeModule::RuntimeModule(apifox::ModuleItem record)
    : m_record(std::move(record)), m_status(m_record.status ? *m_record.status : kUnset)
{
}

std::optional<int32_t> RuntimeModule::status() const
{
    const int64_t value = m_status.load();
    if (value == kUnset)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

void RuntimeModule::setStatus(int32_t status)
{
    m_status.store(status);
}

apifox::ModuleItem RuntimeModule::snapshot() const
{
    // Only the copy's status is replaced by the live one; the stored record keeps the status it
    // arrived with.
    apifox::ModuleItem copy = m_record;
    const int64_t value = m_status.load();
    copy.status = value == kUnset ? std::nullopt : std::optional<int64_t>(value);
    return copy;
}
