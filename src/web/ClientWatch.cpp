#include "web/ClientWatch.h"

#include "platform/SocketWatch.h"

#include <httplib.h>

#include <memory>

std::shared_ptr<platform::SocketWatch> ClientWatch::attach(httplib::Client &client)
{
    // The watch goes with the client, which holds the callback (also in the clients it makes
    // to follow a redirect).
    auto watch = std::make_shared<platform::SocketWatch>();
    client.set_socket_options([watch](socket_t sock) { watch->add(sock); });
    return watch;
}
