/*
 * Adapts cpp-httplib to THttpServer. The constructor sets the body limit and the logger, and
 * routes every path of GET, POST, PUT, PATCH, DELETE and OPTIONS to one lambda, which converts
 * each request for Handler and copies its THttpResponse back. Bind must come before Run, because
 * Run only listens on the socket that Bind opened. Stop raises Stopped before stopping the server,
 * so that Run can tell a stop it was asked for from a failure.
 */
#include <httplib.h>

#include <atomic>
#include <stdexcept>

#include "platform/http/HttpServer.h"

namespace quorvel {

struct THttpServer::TImpl {
    httplib::Server Server;
    std::atomic<bool> Stopped = false;
};

namespace {

THttpRequest OurRequest(const httplib::Request& request) {
    return {request.method, request.path, request.body, request.remote_addr};
}

}  // namespace

THttpServer::THttpServer(THandler Handler, TLogger Logger, std::size_t MaxBodyBytes)
    : FImpl(std::make_unique<TImpl>()) {
    httplib::Server& server = FImpl->Server;
    // A larger body is answered by cpp-httplib itself with 413, so it never reaches Handler, but
    // the logger still sees it.
    server.set_payload_max_length(MaxBodyBytes);
    // Rebuilds a THttpResponse from cpp-httplib's response, with Content-Type read back from its
    // headers, so TLogger gets the same types on both back ends.
    server.set_logger([Logger](const httplib::Request& request, const httplib::Response& response) {
        Logger(OurRequest(request),
               {response.status, response.get_header_value("Content-Type"), response.body});
    });
    // Every path of every method goes to the handler, with its body read.
    const auto handle = [Handler](const httplib::Request& request, httplib::Response& response) {
        THttpResponse ours;
        Handler(OurRequest(request), ours);
        response.status = ours.Status;
        // With no content type the body is assigned directly, so no Content-Type header is set;
        // set_content would add one.
        if (ours.ContentType.empty())
            response.body = std::move(ours.Body);
        else
            response.set_content(std::move(ours.Body), ours.ContentType);
    };
    server.Get(".*", handle).Post(".*", handle).Put(".*", handle).Patch(".*", handle).Delete(".*", handle)
        .Options(".*", handle);
}

THttpServer::~THttpServer() = default;

int THttpServer::Bind(const std::string& Host, int Port) {
    // bind_to_any_port returns the chosen port, or -1 on failure; a bool from bind_to_port is
    // mapped to Port or -1 the same way.
    const int bound = Port == 0 ? FImpl->Server.bind_to_any_port(Host)
                                : FImpl->Server.bind_to_port(Host, Port) ? Port : -1;
    if (bound < 0) throw std::runtime_error("cannot listen on " + Host + ":" + std::to_string(Port));
    return bound;
}

void THttpServer::Run() {
    // listen_after_bind blocks until the server ends and returns false when it does. Stopped keeps
    // a stop that Stop asked for from being thrown as a failure.
    if (!FImpl->Server.listen_after_bind() && !FImpl->Stopped)
        throw std::runtime_error("the server stopped unexpectedly");
}

void THttpServer::Stop() noexcept {
    FImpl->Stopped = true;
    FImpl->Server.stop();
}

}  // namespace quorvel
