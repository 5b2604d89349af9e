#pragma once
// Catalogue data for the shots of the pages and the main window: sample titles with covers and
// screenshots served by the shot's test service, the featured page's replies, and the library,
// queue and signal hub the pages expect.
#include "ShotRegistry.h"

#include <nlohmann/json.hpp>

namespace tenrik::shots {

// A sample title in both languages, with its platform (emulator id) and the platform's name.
struct Title
{
    const char *zh;
    const char *en;
    const char *platform;
    const char *shortname;
};

// The number of sample titles; catalogueGame and title wrap around them.
extern const int kTitleCount;
const Title &title(int index);

// The library, the queue and the signal hub, once per run; the download folder in the
// program's temporary folder.
void ensurePageEnvironment();
// The catalogue record of sample title `index` (id 1000100 + index), with its cover and
// screenshots served in the shot's language.
nlohmann::json catalogueGame(ShotContext &c, int index);
// The featured lists, banners and QR picture of the featured page, served by the test service
// (until c.service.clearFaults()); the response cache is emptied so the replies are asked for.
void serveFeatured(ShotContext &c);

} // namespace tenrik::shots
