#pragma once
// One entry of the process-wide module list: the service's record of a runtime module (such as
// DirectX 9) and its install state. The record never changes once listed; the state is written
// by the download worker while the settings page reads it.
// Thread affinity: any thread; the state is an atomic field.
#include "records/ModuleResp.h"

#include <atomic>
#include <cstdint>
#include <optional>

class RuntimeModule
{
public:
    // The record's own status (as received) becomes the state.
    explicit RuntimeModule(apifox::ModuleItem record);

    // The service's record; its `status` member is the one received, not the current state.
    const apifox::ModuleItem &record() const { return m_record; }
    int64_t id() const { return m_record.id; }

    // 0 not installed, 1 installing, 2 installed; empty while never set.
    std::optional<int32_t> status() const;
    void setStatus(int32_t status);
    // A copy of the record carrying the current state in its `status`.
    apifox::ModuleItem snapshot() const;

private:
    static constexpr int64_t kUnset = INT64_MIN;

    const apifox::ModuleItem m_record;
    std::atomic<int64_t> m_status;
};
