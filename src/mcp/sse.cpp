// The HTTP-with-server-sent-events transport: one session per open event
// stream, messages POSTed to the address the stream announces.
#include <sys/random.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mcp/mcp.hpp"

namespace mcp {

namespace {

// 128 random bits from the kernel's generator as 32 hex digits.
std::optional<std::string> randomSessionId() {
    // getrandom can return fewer bytes than asked or fail with EINTR, so the loop keeps filling
    // from the first unfilled byte until all 16 are set; any other failure gives nullopt, which
    // open() answers with a 500.
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        got += static_cast<size_t>(n);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string id;
    // Each byte becomes two digits, high nibble first: 0xA7 gives "a7", so the 16 bytes always
    // make 32 characters.
    for (unsigned char b : bytes) {
        id += hex[b >> 4];
        id += hex[b & 15];
    }
    return id;
}

// State that one event stream shares with the POSTs sent to it; the handler's map and every
// running job hold it by shared_ptr, so a job can finish after the stream has closed and the entry
// is erased.
struct SseSession {
    Server* server = nullptr;
    Session session;
    std::shared_ptr<EventStream> stream;

    std::mutex mu;  // flags, closed
    // Held weakly so that a finished request's flag is freed; newFlag prunes the expired entries
    // so the vector does not grow with every request.
    std::vector<std::weak_ptr<std::atomic<bool>>> flags;
    bool closed = false;

    // A cancel flag for one request, set when the stream closes.
    std::shared_ptr<std::atomic<bool>> newFlag() {
        auto flag = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard lock(mu);
        // A request that arrives after close() starts out cancelled, since close() will never
        // visit its flag.
        if (closed) flag->store(true);
        flags.erase(std::remove_if(flags.begin(), flags.end(), [](const auto& w) { return w.expired(); }),
                    flags.end());
        flags.push_back(flag);
        return flag;
    }

    // Setting closed and visiting the flags under the same lock that newFlag takes means each flag
    // is either reached here or created already set.
    void close() {
        std::lock_guard lock(mu);
        closed = true;
        for (auto& w : flags) {
            if (auto f = w.lock()) f->store(true);
        }
        flags.clear();
    }
};

class SseHandler : public HttpHandler {
public:
    SseHandler(ServerFor serverFor, WorkerPool& pool, SSEOptions options)
        : serverFor_(std::move(serverFor)), pool_(pool), options_(options) {}

    size_t maxBodyBytes() const override { return options_.maxBodyBytes; }

    void serve(HttpRequest request, std::shared_ptr<HttpExchange> exchange) override {
        if (request.method == "GET") {
            open(request, std::move(exchange));
        } else if (request.method == "POST") {
            post(std::move(request), std::move(exchange));
        } else {
            HttpResponse r =
                HttpResponse::text(405, "Method Not Allowed: use GET to open a stream, POST to send");
            r.headers.add("Allow", "GET, POST");
            exchange->respond(std::move(r));
        }
    }

private:
    void open(const HttpRequest& request, std::shared_ptr<HttpExchange> exchange) {
        // serverFor_ picks the Server for this request; null means no server answers here, so the
        // client gets 404.
        Server* server = serverFor_(request);
        if (!server) {
            exchange->respond(HttpResponse::text(404, "404 page not found"));
            return;
        }
        auto id = randomSessionId();
        if (!id) {
            exchange->respond(HttpResponse::text(500, "Internal Server Error: no session id available"));
            return;
        }
        auto s = std::make_shared<SseSession>();
        s->server = server;
        {
            // The session is in the map before the endpoint event goes out, so a POST sent as soon
            // as the client reads the address finds it.
            std::lock_guard lock(mu_);
            sessions_[*id] = s;
        }
        HttpHeaders headers;
        headers.add("Content-Type", "text/event-stream");
        headers.add("Cache-Control", "no-cache");
        headers.add("Connection", "keep-alive");
        std::weak_ptr<SseSession> weak = s;
        // The close callback holds the session only weakly and the handler as a raw pointer; it
        // cancels the session's outstanding requests, then drops the id so later POSTs get 404.
        auto stream = exchange->openStream(std::move(headers), [this, key = *id, weak] {
            if (auto live = weak.lock()) live->close();
            std::lock_guard lock(mu_);
            sessions_.erase(key);
        });
        {
            // Stored under s->mu because worker jobs read it under the same lock.
            std::lock_guard lock(s->mu);
            s->stream = stream;
        }
        // The announced address reuses the GET path, e.g. "/sse?sessionid=" followed by the 32 hex
        // digits.
        stream->send("endpoint", request.path + "?sessionid=" + *id);
    }

    void post(HttpRequest request, std::shared_ptr<HttpExchange> exchange) {
        auto id = request.queryParam("sessionid");
        if (!id || id->empty()) {
            exchange->respond(HttpResponse::text(400, "Bad Request: sessionid must be provided"));
            return;
        }
        std::shared_ptr<SseSession> s;
        {
            std::lock_guard lock(mu_);
            auto it = sessions_.find(*id);
            if (it != sessions_.end()) s = it->second;
        }
        if (!s) {
            exchange->respond(HttpResponse::text(404, "Not Found: session not found"));
            return;
        }
        // The job owns the session, the exchange and the body, so it stays valid after post()
        // returns.
        auto job = [s, exchange, body = std::move(request.body)]() mutable {
            auto parsed = parseMessage(body);
            // Only parse failures are answered on the POST itself; anything parseable gets 202
            // before it is handled, and its JSON-RPC reply travels on the event stream.
            if (!parsed.ok()) {
                exchange->respond(HttpResponse::text(400, "Bad Request: " + parsed.error().message));
                return;
            }
            HttpResponse accepted = HttpResponse::text(202, "Accepted");
            exchange->respond(std::move(accepted));
            std::optional<Json> response;
            try {
                response = s->server->handle(parsed.value(), s->session, s->newFlag());
            } catch (const std::exception& e) {
                response = errorResponse(
                    Json(), {errc::InternalError, std::string("Internal error: ") + e.what(), {}});
            }
            // Notifications produce no reply, so nothing goes to the stream.
            if (!response) return;
            std::shared_ptr<EventStream> stream;
            {
                std::lock_guard lock(s->mu);
                stream = s->stream;
            }
            if (stream) stream->send("message", serialize(*response));
        };
        // A false return means the job never ran, so the 503 is the only answer this exchange
        // gets.
        if (!pool_.submit(std::move(job))) {
            exchange->respond(
                HttpResponse::text(503, "Service Unavailable: the server is busy, retry later"));
        }
    }

    ServerFor serverFor_;
    WorkerPool& pool_;
    SSEOptions options_;

    std::mutex mu_;  // sessions_
    std::unordered_map<std::string, std::shared_ptr<SseSession>> sessions_;
};

}  // namespace

std::unique_ptr<HttpHandler> newSSEHandler(ServerFor serverFor, WorkerPool& pool, SSEOptions options) {
    return std::make_unique<SseHandler>(std::move(serverFor), pool, options);
}

}  // namespace mcp
