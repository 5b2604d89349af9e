#pragma once
// HTTP clients whose requests end at once when the program stops: the client's sockets are
// watched (platform::SocketWatch) for as long as the client lives, so that the shutdown's
// stopAll fails a request still waiting for a connection or a reply instead of letting it hold
// the shutdown until its timeouts run out. Any thread.
#include <memory>

namespace httplib {
class Client;
}
namespace platform {
class SocketWatch;
}

class ClientWatch
{
public:
    ClientWatch() = delete;

    // Replaces the client's socket options (none are set otherwise), and with them the watch of
    // an earlier attach: BoundedRequest attaches one for each exchange. The watch answered lives
    // as long as the client or a holder keeps it.
    static std::shared_ptr<platform::SocketWatch> attach(httplib::Client &client);
};
