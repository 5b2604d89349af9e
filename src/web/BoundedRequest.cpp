#include "web/BoundedRequest.h"

#include <algorithm>
#include <string>
#include <utility>

#include "web/ClientWatch.h"
#include "web/ReplyDeadline.h"

BoundedRequest::Outcome BoundedRequest::send(httplib::Client &client, httplib::Request request, Bounds bounds)
{
    // No time left (a probe whose redirects took it all): late without a word sent.
    if (bounds.time <= std::chrono::milliseconds(0))
        return {httplib::Result(nullptr, httplib::Error::ConnectionTimeout), Cut::Late, bounds};
    std::string body;
    Cut cut = Cut::None;
    request.content_receiver = [&body, &cut, max = bounds.bodyBytes](const char *data, size_t size, uint64_t,
                                                                      uint64_t total) {
        if (size > max - body.size()) {
            cut = Cut::TooLong;
            return false;
        }
        if (body.empty() && total > 0)
            body.reserve(static_cast<std::size_t>(std::min<uint64_t>(total, max)));
        body.append(data, size);
        return true;
    };
    // A watch of this exchange's own, so that its deadline ends this exchange and no other (a
    // client may send several, one after another). The program's stop reaches it as well.
    ReplyDeadline deadline(ClientWatch::attach(client), bounds.time);
    httplib::Result res = client.send(request);
    // Whatever the library made of the shut-down sockets (a read error, or a reply without a
    // length that seemed to end), the reply is not whole.
    if (deadline.expired())
        return {httplib::Result(nullptr, httplib::Error::ConnectionTimeout), Cut::Late, bounds};
    if (cut == Cut::None && res)
        res->body = std::move(body);
    return {std::move(res), cut, bounds};
}
