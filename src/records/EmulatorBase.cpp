/*
 * Fills one EmulatorBase from an object of the emulator list; every key but dependencies is
 * required, so a missing one throws out of from_json with the keys read before it already written.
 */
#include "records/EmulatorBase.h"

#include <nlohmann/json.hpp>

#include "records/JsonField.h"

namespace apifox {

void from_json(const nlohmann::json &j, EmulatorBase &emulator)
{
    field::required(j, "configtype", emulator.configtype);
    field::optional(j, "dependencies", emulator.dependencies);
    field::required(j, "description", emulator.description);
    field::required(j, "downloadurl", emulator.downloadurl);
    field::required(j, "emulatorid", emulator.emulatorid);
    field::required(j, "emulatortype", emulator.emulatortype);
    field::required(j, "execute", emulator.execute);
    field::required(j, "executeparam", emulator.executeparam);
    // keyconfig and setconfig convert element by element through KeyConfig's own from_json; a
    // failing element throws and leaves the member as it was.
    field::required(j, "keyconfig", emulator.keyconfig);
    field::required(j, "name", emulator.name);
    field::required(j, "setconfig", emulator.setconfig);
    field::required(j, "system", emulator.system);
    field::required(j, "updatetime", emulator.updatetime);
    field::required(j, "version", emulator.version);
}

} // namespace apifox
