#pragma once
// One HTTP exchange whose cost the other side cannot raise past its bounds: an overall deadline
// from the connection to the reply's last byte (ReplyDeadline; the library's own timeouts restart
// at every byte), a longest body read into memory, and the program's stop, which ends it at once
// (ClientWatch). Requests to the service, pictures and the probes of download mirrors go through
// it; package bodies do not (they show their progress and can be paused). Any thread; it blocks
// its caller for the exchange.
#include <chrono>
#include <cstddef>

#include <httplib.h>

class BoundedRequest
{
public:
    BoundedRequest() = delete;

    struct Bounds
    {
        std::chrono::milliseconds time{0}; // from the connection to the reply's last byte
        std::size_t bodyBytes = 0;         // the longest reply body read
    };

    // Why the reading stopped before the reply's end.
    enum class Cut
    {
        None,
        TooLong, // the body grew past bodyBytes
        Late,    // the reply was not complete within the time
    };

    struct Outcome
    {
        httplib::Result result; // the reply with its whole body; none when cut
        Cut cut = Cut::None;
        Bounds bounds; // the bounds it had, for the caller's account of a cut
    };

    // Sends the request through the client, whose socket options it replaces for the exchange,
    // and reads the reply's body into the result. A late reply comes back as a connection
    // timeout, whatever the library made of its shut-down sockets; so does a request given no
    // time, which is not sent.
    static Outcome send(httplib::Client &client, httplib::Request request, Bounds bounds);
};
