#pragma once
// Runs WQL queries on the machine's management data (the root\cimv2 classes the program asks
// for) and returns the selected properties of every instance. One client is one connection;
// WmiClient::query makes its own for each call. Any thread; one client serialises its queries.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WmiProvider.h"

class WmiClient
{
public:
    using Value = platform::WmiValue;
    using Row = std::map<std::wstring, Value>;

    static constexpr int32_t E_INVALIDARG_ = static_cast<int32_t>(0x80070057);
    static constexpr int32_t WBEM_E_FAILED = platform::WmiProvider::WBEM_E_FAILED;

    // Connects; throws std::runtime_error("error connecting to WMI server") when the data
    // cannot be reached.
    WmiClient();
    WmiClient(const WmiClient &) = delete;
    WmiClient &operator=(const WmiClient &) = delete;

    // Runs one query; its rows wait in the client for next(). Returns 0 or the failure code; a
    // failure inside the data source answers WBEM_E_FAILED.
    int32_t execQuery(const std::wstring &query);
    // The next row of the last query; false when there are no more.
    bool next(Row &row);

    // "SELECT a, b FROM Class" with " WHERE condition" only when the condition is not empty.
    static std::wstring queryText(const std::wstring &className,
                                  const std::vector<std::wstring> &properties,
                                  const std::wstring &condition);
    // Selects the properties of every instance into `rows`. An empty property list answers
    // E_INVALIDARG without connecting. Connection failures throw as the constructor does.
    static int32_t query(std::vector<Row> &rows, const std::wstring &className,
                         const std::vector<std::wstring> &properties, const std::wstring &condition);

private:
    std::mutex m_mutex;
    std::vector<Row> m_result;
    size_t m_next = 0;
};
