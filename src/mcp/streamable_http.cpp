// The Streamable HTTP transport in its stateless form: one POST carries one
// JSON-RPC message; a request is answered with an event stream holding its
// one response, anything else with 202.
#include <algorithm>
#include <exception>
#include <utility>

#include "mcp/detail.hpp"
#include "mcp/http_detail.hpp"
#include "mcp/mcp.hpp"

namespace mcp {

namespace {

// metaVersion looks for this key inside params._meta. Its value must agree with the
// MCP-Protocol-Version header when both are present.
constexpr const char* kMetaVersion = "io.modelcontextprotocol/protocolVersion";


// An Accept value that admits both JSON and event streams (wildcards count).
bool acceptsBoth(const std::string* accept) {
    // A request without an Accept header is refused.
    if (!accept) return false;
    bool json = false, events = false;
    std::string_view rest = *accept;
    while (true) {
        const size_t comma = rest.find(',');
        const std::string type = detail::mediaType(rest.substr(0, comma));
        // A full wildcard covers both kinds at once.
        if (type == "*/*") json = events = true;
        if (type == "application/json" || type == "application/*") json = true;
        if (type == "text/event-stream" || type == "text/*") events = true;
        // The last item has no comma after it, so the loop ends once that item is examined.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return json && events;
}

// The body is the serialized JSON-RPC message, used for errors that are answered without an event
// stream.
HttpResponse jsonResponse(int status, const Json& message) {
    HttpResponse r;
    r.status = status;
    r.headers.add("Content-Type", "application/json");
    r.body = serialize(message);
    return r;
}

// The whole response is one event named message, whose data line is the serialized message and
// which ends with a blank line. No status is set, so HttpResponse's default applies.
HttpResponse eventStreamResponse(const Json& message) {
    HttpResponse r;
    r.headers.add("Content-Type", "text/event-stream");
    r.headers.add("Cache-Control", "no-cache");
    r.body = "event: message\ndata: " + serialize(message) + "\n\n";
    return r;
}

// The function returns a reference. The fallback is a function-local static, so that reference
// stays valid after the call.
const Json& idOf(const Json& message) {
    static const Json nullId;
    if (!message.is_object()) return nullId;
    auto it = message.find("id");
    // Ids that are neither strings nor numbers, such as null or objects, are replaced by the null
    // id in error replies.
    if (it == message.end() || !(it->is_string() || it->is_number())) return nullId;
    return *it;
}

// The protocol version the message names in params._meta, if any.
std::optional<std::string> metaVersion(const Json& message) {
    // A missing or wrongly typed step at any level yields nullopt, and such a body then takes no
    // part in the version agreement check.
    auto p = message.find("params");
    if (p == message.end() || !p->is_object()) return std::nullopt;
    auto m = p->find("_meta");
    if (m == p->end() || !m->is_object()) return std::nullopt;
    auto v = m->find(kMetaVersion);
    if (v == m->end() || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// Compares the Mcp-Method and Mcp-Name headers with the message. Present
// headers must agree with the body; in the 2026-07-28 era they are required.
std::optional<std::string> headerMismatch(const HttpHeaders& headers, const Json& message, bool modern) {
    // Messages without a string method, such as responses, skip every header check.
    auto m = message.find("method");
    if (m == message.end() || !m->is_string()) return std::nullopt;
    const std::string& method = m->get_ref<const std::string&>();

    if (const std::string* h = headers.find("Mcp-Method")) {
        if (*h != method) {
            return "Mcp-Method header " + detail::quote(*h) + " does not match the request method " +
                   detail::quote(method);
        }
    } else if (modern) {
        // In the modern mode Mcp-Method is required whenever the body has a method; otherwise it
        // is only compared when present.
        return "Mcp-Method header is missing; it must name the request method " + detail::quote(method);
    }

    const char* key = nullptr;
    // Only these three methods have a name to repeat. For tools/call with params.name "search",
    // the header Mcp-Name: search passes and Mcp-Name: find fails.
    if (method == "tools/call" || method == "prompts/get") key = "name";
    if (method == "resources/read") key = "uri";
    if (!key) return std::nullopt;
    std::optional<std::string> bodyValue;
    auto p = message.find("params");
    if (p != message.end() && p->is_object()) {
        auto v = p->find(key);
        if (v != p->end() && v->is_string()) bodyValue = v->get<std::string>();
    }
    if (const std::string* h = headers.find("Mcp-Name")) {
        // A header given when the body lacks the value is also a mismatch, and the message then
        // reads "(absent)".
        if (!bodyValue || *h != *bodyValue) {
            return "Mcp-Name header " + detail::quote(*h) + " does not match params." + key + " " +
                   (bodyValue ? detail::quote(*bodyValue) : std::string("(absent)"));
        }
    } else if (modern && bodyValue) {
        // The header is demanded only when the body actually has the value to repeat.
        return std::string("Mcp-Name header is missing; it must repeat params.") + key + " " +
               detail::quote(*bodyValue);
    }
    return std::nullopt;
}

// Serves the single endpoint. serve makes the cheap header checks on the calling thread and hands
// the real work to the worker pool, and handlePost turns one message into one HTTP response.
class StreamableHandler : public HttpHandler {
public:
    // The pool is held by reference, not owned, so it must outlive this handler and every job the
    // handler has queued.
    StreamableHandler(ServerFor serverFor, WorkerPool& pool, StreamableHTTPOptions options)
        : serverFor_(std::move(serverFor)), pool_(pool), options_(std::move(options)) {}

    // options_ sets the request size limit.
    size_t maxBodyBytes() const override { return options_.maxBodyBytes; }

    // The checks run in a fixed order, so a request with several faults gets the status of the
    // first one: 405, then 415, then 400 for Accept, then 400 for an empty body, then 404, then
    // 503.
    void serve(HttpRequest request, std::shared_ptr<HttpExchange> exchange) override {
        if (request.method != "POST") {
            HttpResponse r = HttpResponse::text(405, "Method Not Allowed: this endpoint takes POST only");
            r.headers.add("Allow", "POST");
            exchange->respond(std::move(r));
            return;
        }
        const std::string* contentType = request.headers.find("Content-Type");
        if (!contentType || detail::mediaType(*contentType) != "application/json") {
            exchange->respond(
                HttpResponse::text(415, "Unsupported Media Type: Content-Type must be application/json"));
            return;
        }
        if (!acceptsBoth(request.headers.find("Accept"))) {
            exchange->respond(HttpResponse::text(
                400, "Bad Request: Accept must include both application/json and text/event-stream"));
            return;
        }
        if (request.body.empty()) {
            exchange->respond(HttpResponse::text(400, "Bad Request: empty request body"));
            return;
        }
        // serverFor_ chooses the Server for this request, and a null result is answered as an
        // unknown path.
        Server* server = serverFor_(request);
        if (!server) {
            exchange->respond(HttpResponse::text(404, "404 page not found"));
            return;
        }
        // The job captures this as a raw pointer, which is why the handler must outlive queued
        // jobs. The exchange is held through its shared pointer, and the request is moved in so
        // the job owns it.
        auto job = [this, server, exchange, request = std::move(request)]() mutable {
            exchange->respond(handlePost(*server, request));
        };
        // When the queue refuses the job, it is never run, and the client is told right away to
        // retry.
        if (!pool_.submit(std::move(job))) {
            log("request refused: the worker queue is full");
            exchange->respond(
                HttpResponse::text(503, "Service Unavailable: the server is busy, retry later"));
        }
    }

private:
    HttpResponse handlePost(Server& server, const HttpRequest& request) {
        auto parsed = parseMessage(request.body);
        // The message could not be read, so the error goes out with a null id.
        if (!parsed.ok()) return jsonResponse(400, errorResponse(Json(), parsed.error()));
        const Json& message = parsed.value();
        // Batches and bare values are refused here; only a single object counts as a message.
        if (!message.is_object()) {
            return jsonResponse(
                400, errorResponse(Json(), {errc::InvalidRequest,
                                            "Invalid Request: the body must be one JSON-RPC message object",
                                            {}}));
        }
        const std::string* versionHeader = request.headers.find("MCP-Protocol-Version");
        const auto bodyVersion = metaVersion(message);
        // The modern rules apply if either the header or params._meta names kModernVersion.
        const bool modern = (versionHeader && *versionHeader == kModernVersion) ||
                            (bodyVersion && *bodyVersion == kModernVersion);
        // The two version sources must agree when both are given. This check runs before the name
        // headers and the supported-version check.
        if (versionHeader && bodyVersion && *versionHeader != *bodyVersion) {
            return jsonResponse(
                400,
                errorResponse(idOf(message), {errc::HeaderMismatch,
                                              "MCP-Protocol-Version header " + detail::quote(*versionHeader) +
                                                  " does not match the _meta protocol version " +
                                                  detail::quote(*bodyVersion),
                                              {}}));
        }
        if (auto problem = headerMismatch(request.headers, message, modern)) {
            return jsonResponse(400, errorResponse(idOf(message), {errc::HeaderMismatch, *problem, {}}));
        }
        // Only a version given in the header is checked here, and the reply lists the supported
        // versions together with the requested one.
        if (versionHeader && !detail::supportedVersion(*versionHeader)) {
            return jsonResponse(
                400, errorResponse(
                         idOf(message),
                         {errc::UnsupportedProtocolVersion, "Unsupported protocol version: " + *versionHeader,
                          Json{{"supported", detail::supportedVersionList()}, {"requested", *versionHeader}}}));
        }

        // Stateless: every message gets a session of its own, already set up.
        Session session;
        // Each message gets a fresh session. Without a header it falls back to a fixed default
        // version, and the _meta version is not used for this.
        session.protocolVersion = versionHeader ? *versionHeader : "2025-03-26";
        // Marked initialized so that requests are served without an initialize exchange, since no
        // session lasts beyond this call.
        session.initialized = true;
        std::optional<Json> response;
        try {
            response = server.handle(message, session, request.clientGone);
        } catch (const std::exception& e) {
            // A thrown exception becomes an InternalError that keeps the message's id, so the
            // client can match it.
            response = errorResponse(idOf(message),
                                     {errc::InternalError, std::string("Internal error: ") + e.what(), {}});
        }
        // Notifications and client responses produce nothing to return, so the reply is an empty
        // 202.
        if (!response) {
            HttpResponse accepted;
            accepted.status = 202;
            return accepted;
        }
        // Errors the HTTP status should tell: an unsupported version, and in
        // the 2026-07-28 era an unknown method.
        auto err = response->find("error");
        if (err != response->end() && err->is_object()) {
            auto code = err->find("code");
            if (code != err->end() && code->is_number_integer()) {
                const int c = code->get<int>();
                // A version the server refused is reported as 400 with a JSON body rather than as
                // a stream.
                if (c == errc::UnsupportedProtocolVersion) return jsonResponse(400, *response);
                // An unknown method gets a 404 only in the modern mode; otherwise it travels in
                // the stream like any other error.
                if (modern && c == errc::MethodNotFound) return jsonResponse(404, *response);
            }
        }
        return eventStreamResponse(*response);
    }

    // Without a logger configured, messages are dropped.
    void log(const std::string& message) const {
        if (options_.logger) options_.logger(message);
    }

    // Called once for each request that passes the header checks, and may return null.
    ServerFor serverFor_;
    WorkerPool& pool_;
    StreamableHTTPOptions options_;
};

}  // namespace

// Each request the handler accepts runs on pool, so the pool must outlive the returned handler.
std::unique_ptr<HttpHandler> newStreamableHTTPHandler(ServerFor serverFor, WorkerPool& pool,
                                                      StreamableHTTPOptions options) {
    return std::make_unique<StreamableHandler>(std::move(serverFor), pool, std::move(options));
}

}  // namespace mcp
