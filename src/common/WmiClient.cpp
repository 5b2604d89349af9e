/*
 * Runs a query through the platform provider, buffers every row it returns in the client, and
 * hands them out one at a time through next. The mutex guards both the buffered rows and the read
 * cursor, so a query and a read on one client never interleave. The static query builds the text,
 * runs it on a fresh client, and keeps only the asked-for properties of each row.
 */
#include "common/WmiClient.h"

#include <exception>
#include <stdexcept>

WmiClient::WmiClient()
{
    if (!platform::WmiProvider::available())
        throw std::runtime_error("error connecting to WMI server");
}

int32_t WmiClient::execQuery(const std::wstring &query)
{
    std::lock_guard lock(m_mutex);
    // Cleared before running, so a failed query leaves next with nothing rather than the rows of
    // the one before.
    m_result.clear();
    m_next = 0;
    try {
        return platform::WmiProvider::execQuery(query, m_result);
    } catch (const std::exception &) {
        // A source that fails must not take the program down: no rows, a failure code.
        m_result.clear();
        return WBEM_E_FAILED;
    } catch (...) {
        m_result.clear();
        return WBEM_E_FAILED;
    }
}

bool WmiClient::next(Row &row)
{
    std::lock_guard lock(m_mutex);
    if (m_next >= m_result.size())
        return false;
    row = m_result[m_next++];
    return true;
}

std::wstring WmiClient::queryText(const std::wstring &className,
                                  const std::vector<std::wstring> &properties,
                                  const std::wstring &condition)
{
    std::wstring text = L"SELECT ";
    // For example, properties {"A", "B"} of class "C" with no condition give "SELECT A, B FROM C".
    for (size_t i = 0; i < properties.size(); ++i) {
        if (i)
            text += L", ";
        text += properties[i];
    }
    text += L" FROM " + className;
    if (!condition.empty())
        text += L" WHERE " + condition;
    return text;
}

int32_t WmiClient::query(std::vector<Row> &rows, const std::wstring &className,
                         const std::vector<std::wstring> &properties, const std::wstring &condition)
{
    if (properties.empty())
        return E_INVALIDARG_;
    // A fresh connection per call; its constructor's exception propagates to the caller.
    WmiClient client;
    const int32_t hr = client.execQuery(queryText(className, properties, condition));
    if (hr != 0)
        return hr;
    Row found;
    while (client.next(found)) {
        Row row;
        // A property the provider did not return is left out of the row, not stored as an empty
        // value.
        for (const std::wstring &name : properties) {
            const auto it = found.find(name);
            if (it != found.end())
                row[name] = it->second;
        }
        rows.push_back(std::move(row));
    }
    return 0;
}
