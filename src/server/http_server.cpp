// The asynchronous HTTP/1.1 server of the front, on Boost.Beast: one
// Connection object per accepted socket, every step of it a small
// completion handler on the connection's strand. Handlers of the MCP
// transports run their work on a worker pool, never on the I/O threads.
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <deque>
#include <exception>
#include <limits>
#include <thread>
#include <vector>

#include "server/http.hpp"

namespace server {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using ErrorCode = boost::system::error_code;

// Once a header read starts, the whole request header must arrive within this time.
constexpr auto kHeaderTime = std::chrono::seconds(10);
// How long a kept-alive connection may wait for the first bytes of its next request.
constexpr auto kIdleTime = std::chrono::seconds(120);
// How long a lingering close keeps reading and discarding input before it closes the socket.
constexpr auto kLingerTime = std::chrono::seconds(5);
// 4 MiB, the body limit given to both transport handlers.
constexpr size_t kMaxBody = 4 << 20;
// 64 KiB; a longer header gets status 431.
constexpr uint32_t kHeaderLimit = 64 * 1024;

struct Route {
    std::string path;
    std::unique_ptr<mcp::HttpHandler> handler;
};

// What every connection reads: the route table and the loopback rule.
struct Front {
    // Filled in the BeastServer constructor, and loopbackOnly is set before the first accept.
    // After that nothing writes to it, and connections only read it.
    std::vector<Route> routes;
    bool loopbackOnly = false;

    // Compares the path exactly, without query string, so "/mcp/" finds no route and gets 404.
    mcp::HttpHandler* find(std::string_view path) const {
        for (const auto& r : routes) {
            if (r.path == path) return r.handler.get();
        }
        return nullptr;
    }
};

// Builds one server-sent event: an event line, one "data:" line per line of data, and a blank
// line. For example, event "e" with data "a\nb" gives "event: e\ndata: a\ndata: b\n\n".
std::string eventText(std::string_view event, std::string_view data) {
    std::string text = "event: ";
    text += event;
    text += '\n';
    while (true) {
        const size_t nl = data.find('\n');
        text += "data: ";
        text += data.substr(0, nl);
        text += '\n';
        if (nl == std::string_view::npos) break;
        data.remove_prefix(nl + 1);
    }
    text += '\n';
    return text;
}

// Frames data as one HTTP/1.1 chunk: the length in lowercase hex, CRLF, the data, CRLF. 300 bytes
// give "12c". Callers pass eventText output, which is never empty, so the length is never blank.
std::string chunk(std::string_view data) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string size;
    for (size_t n = data.size(); n > 0; n >>= 4) size.insert(size.begin(), hex[n & 15]);
    std::string out = size;
    out += "\r\n";
    out += data;
    out += "\r\n";
    return out;
}

// One per accepted socket. It is kept alive by the shared_ptr that each pending handler, Exchange
// and disconnect watcher captures. Its members are used only on the strand the acceptor gives the
// socket; other threads reach it by posting to executor().
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, const Front& front) : stream_(std::move(socket)), front_(front) {}

    void start() {
        // Dispatching onto the socket's executor makes the first header read run on the strand.
        net::dispatch(stream_.get_executor(),
                      beast::bind_front_handler(&Connection::readHeader, shared_from_this()));
    }

    net::any_io_executor executor() { return stream_.get_executor(); }

    // Called on the strand, through an Exchange.
    void respond(mcp::HttpResponse response) { writeResponse(std::move(response)); }
    void openStream(mcp::HttpHeaders headers, std::function<void()> onClose,
                    std::shared_ptr<std::atomic<bool>> closedFlag);
    void sendEvent(std::string text);

private:
    // Between requests of a kept-alive connection: wait up to the idle time
    // for the next request's first bytes.
    void awaitRequest() {
        // Bytes already buffered (a pipelined request) start the next header read at once, without
        // the idle wait.
        if (buffer_.size() > 0) return readHeader();
        stream_.expires_after(kIdleTime);
        stream_.async_read_some(buffer_.prepare(4096),
                                beast::bind_front_handler(&Connection::onIdleRead, shared_from_this()));
    }

    void onIdleRead(ErrorCode ec, size_t n) {
        if (ec) return close();
        buffer_.commit(n);
        readHeader();
    }

    void readHeader() {
        // A parser handles a single message, so each request gets a fresh one with the header
        // limit and an unbounded body limit.
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        // The route's own limit applies once the path is known. (An empty
        // limit compares as exceeded in this Beast version: use the largest.)
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        stream_.expires_after(kHeaderTime);
        http::async_read_header(stream_, buffer_, *parser_,
                                beast::bind_front_handler(&Connection::onHeader, shared_from_this()));
    }

    void onHeader(ErrorCode ec, size_t);
    void readBody();
    void onBody(ErrorCode ec, size_t);
    void dispatchRequest();

    // Sets the request's clientGone flag when the client closes the
    // connection while its request is being handled.
    void watchDisconnect() {
        // While the handler works, this waits until the socket is readable, then peeks one byte.
        // Zero bytes means an orderly close, and any error other than would_block means a broken
        // link; both set the flag. Data from a pipelined request leaves the flag unset. gone is
        // captured by value so the flag stays valid after request_ is moved away.
        stream_.socket().async_wait(
            tcp::socket::wait_read, [self = shared_from_this(), gone = gone_](ErrorCode ec) {
                if (ec) return;  // cancelled: the answer is on its way
                char c;
                ErrorCode peekError;
                const size_t n =
                    self->stream_.socket().receive(net::buffer(&c, 1), tcp::socket::message_peek, peekError);
                if (n == 0 || (peekError && peekError != net::error::would_block)) gone->store(true);
            });
    }

    void stopWatching() {
        ErrorCode ignored;
        // Cancelling wakes the pending wait with an error, so the watcher returns without touching
        // the flag. This must happen before a write or stream takes over the socket.
        stream_.socket().cancel(ignored);
    }

    // Answers a request before its body is read; the connection cannot be
    // reused when a body is left unread.
    void refuse(mcp::HttpResponse response) {
        // A parser that is not done means body bytes may still be in flight, so the connection is
        // closed after the answer instead of reused.
        if (parser_ && !parser_->is_done()) keepAlive_ = false;
        writeResponse(std::move(response));
    }

    void writeResponse(mcp::HttpResponse response);

    void onWrite(ErrorCode ec, size_t) {
        if (ec) return close();
        // A connection that must not be reused drains and closes; otherwise it waits for the next
        // request.
        if (!keepAlive_) return lingerClose();
        awaitRequest();
    }

    // Ends the connection after an answer given before the whole request was
    // read: stop sending, then read and drop what the client still sends for
    // a short while, so that it sees the answer instead of a reset.
    void lingerClose() {
        ErrorCode ignored;
        // Half-closes only the sending side so the answer is delivered, then keeps reading within
        // the linger deadline.
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(kLingerTime);
        drainUntilClosed();
    }

    void drainUntilClosed() {
        // Reads into drain_ and discards until the client closes or the linger deadline makes the
        // read fail.
        stream_.async_read_some(net::buffer(drain_), [self = shared_from_this()](ErrorCode ec, size_t) {
            if (ec) return self->close();
            self->drainUntilClosed();
        });
    }

    void flushStream();
    void onStreamWrite(ErrorCode ec, size_t);
    void readWhileStreaming();
    void endStream();

    void close() {
        ErrorCode ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }

    beast::tcp_stream stream_;
    const Front& front_;
    beast::flat_buffer buffer_;
    // Empty between requests and while a handler runs, because onBody resets it once the body has
    // been taken.
    std::optional<http::request_parser<http::string_body>> parser_;
    mcp::HttpHandler* handler_ = nullptr;
    mcp::HttpRequest request_;
    // The same flag object as the request's clientGone, set by watchDisconnect.
    std::shared_ptr<std::atomic<bool>> gone_;
    bool keepAlive_ = true;
    // Holds the message being written; the write handler captures it too, because async_write
    // needs the message until it completes.
    std::shared_ptr<http::response<http::string_body>> response_;
    // A member, so the interim response bytes stay alive until their asynchronous write finishes.
    std::string continue_;

    // Event stream state.
    bool streaming_ = false;
    // Once set, later events are ignored and the socket is closed.
    bool streamClosed_ = false;
    // Only one stream write runs at a time. While one does, new chunks collect in pending_, and
    // out_ owns the bytes being written.
    bool writing_ = false;
    std::string pending_;
    std::string out_;
    std::function<void()> onClose_;
    std::shared_ptr<std::atomic<bool>> closedFlag_;
    std::array<char, 16384> drain_{};
};

// The way back for one request; any thread may use it once.
class Exchange : public mcp::HttpExchange {
public:
    explicit Exchange(std::shared_ptr<Connection> conn) : conn_(std::move(conn)) {}

    // If neither respond nor openStream ran, the destructor posts a 500 response. A handler that
    // drops its exchange, or throws, still gets the client an answer.
    ~Exchange() override {
        if (!used_.exchange(true)) {
            net::post(conn_->executor(), [c = conn_] {
                c->respond(
                    mcp::HttpResponse::text(500, "Internal Server Error: the request was not answered"));
            });
        }
    }

    void respond(mcp::HttpResponse response) override {
        // used_ is swapped atomically, so only the first of respond, openStream or the destructor
        // acts, from whichever thread.
        if (used_.exchange(true)) return;
        net::post(conn_->executor(),
                  [c = conn_, r = std::move(response)]() mutable { c->respond(std::move(r)); });
    }

    std::shared_ptr<mcp::EventStream> openStream(mcp::HttpHeaders headers,
                                                 std::function<void()> onClose) override;

private:
    std::shared_ptr<Connection> conn_;
    std::atomic<bool> used_{false};
};

class StreamHandle : public mcp::EventStream {
public:
    StreamHandle(std::weak_ptr<Connection> conn, std::shared_ptr<std::atomic<bool>> closed)
        : conn_(std::move(conn)), closed_(std::move(closed)) {}

    // Returns true once the event is posted, not once it is written. It is false after the stream
    // closed or the connection is gone. The weak_ptr keeps a handle held by the transport from
    // keeping the connection alive.
    bool send(std::string_view event, std::string_view data) override {
        if (closed_->load()) return false;
        auto c = conn_.lock();
        if (!c) return false;
        net::post(c->executor(),
                  [c, text = eventText(event, data)]() mutable { c->sendEvent(std::move(text)); });
        return true;
    }

private:
    std::weak_ptr<Connection> conn_;
    std::shared_ptr<std::atomic<bool>> closed_;
};

std::shared_ptr<mcp::EventStream> Exchange::openStream(mcp::HttpHeaders headers,
                                                       std::function<void()> onClose) {
    auto closed = std::make_shared<std::atomic<bool>>(false);
    auto handle = std::make_shared<StreamHandle>(conn_, closed);
    // A second use of the exchange returns a handle that is already closed, so every send on it
    // returns false.
    if (used_.exchange(true)) {
        closed->store(true);
        return handle;
    }
    net::post(conn_->executor(),
              [c = conn_, h = std::move(headers), cb = std::move(onClose), closed]() mutable {
                  c->openStream(std::move(h), std::move(cb), std::move(closed));
              });
    return handle;
}

void Connection::onHeader(ErrorCode ec, size_t) {
    if (ec) {
        // A malformed request gets an answer; a timeout or a closed connection does not.
        if (ec.category() == ErrorCode(http::error::end_of_stream).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message) {
            keepAlive_ = false;
            parser_.reset();
            writeResponse(mcp::HttpResponse::text(
                ec == http::error::header_limit ? 431 : 400,
                ec == http::error::header_limit ? "Request Header Fields Too Large" : "Bad Request"));
            return;
        }
        return close();
    }
    auto& msg = parser_->get();
    request_ = mcp::HttpRequest{};
    request_.method = std::string(msg.method_string());
    const std::string_view target(msg.target().data(), msg.target().size());
    const size_t q = target.find('?');
    request_.path = std::string(target.substr(0, q));
    if (q != std::string_view::npos) request_.query = std::string(target.substr(q + 1));
    // Headers are copied first. Then come, in order: the loopback Host check, the cross-origin
    // check, Mcp- header decoding and routing. Any refusal answers before the body is read.
    for (const auto& field : msg)
        request_.headers.add(std::string(field.name_string()), std::string(field.value()));
    keepAlive_ = msg.keep_alive();

    // Set when the listener is bound to a loopback address. A request whose Host names another
    // machine is refused.
    if (front_.loopbackOnly) {
        const std::string* host = request_.headers.find("Host");
        if (!host || !loopbackHost(*host)) {
            return refuse(mcp::HttpResponse::text(
                403, "Forbidden: the Host header must name this computer's loopback interface"));
        }
    }
    if (auto refusal = crossOriginRefusal(request_.method, request_.headers)) {
        return refuse(mcp::HttpResponse::text(403, *refusal));
    }
    decodeMCPHeaders(request_.headers);
    handler_ = front_.find(request_.path);
    if (!handler_) return refuse(mcp::HttpResponse::text(404, "404 page not found"));

    const size_t limit = handler_->maxBodyBytes();
    // A declared Content-Length over the limit is refused right away. A chunked body over the
    // limit is caught later by body_limit in onBody.
    if (auto length = parser_->content_length(); length && *length > limit) {
        return refuse(mcp::bodyTooLarge(limit));
    }
    parser_->body_limit(limit);
    // No deadline applies while the body is read or while the handler works.
    stream_.expires_never();
    // "100 Continue" is sent only when a body is still expected and the client asked for it; the
    // body read waits until that write completes.
    if (!parser_->is_done() && beast::iequals(msg[http::field::expect], "100-continue")) {
        continue_ = "HTTP/1.1 100 Continue\r\n\r\n";
        net::async_write(stream_, net::buffer(continue_), [self = shared_from_this()](ErrorCode ec, size_t) {
            if (ec) return self->close();
            self->readBody();
        });
        return;
    }
    readBody();
}

void Connection::readBody() {
    // A request with no body skips the read and goes straight to dispatch.
    if (parser_->is_done()) return onBody({}, 0);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&Connection::onBody, shared_from_this()));
}

void Connection::onBody(ErrorCode ec, size_t) {
    // The rest of an oversized body is left unread, so the connection is not reused after the 413.
    if (ec == http::error::body_limit) {
        keepAlive_ = false;
        return writeResponse(mcp::bodyTooLarge(handler_->maxBodyBytes()));
    }
    if (ec) return close();
    request_.body = std::move(parser_->get().body());
    parser_.reset();
    dispatchRequest();
}

void Connection::dispatchRequest() {
    // Starts watching for the client leaving before the handler runs. serve may return at once and
    // answer later from the worker pool through the exchange.
    gone_ = request_.clientGone;
    watchDisconnect();
    auto exchange = std::make_shared<Exchange>(shared_from_this());
    try {
        handler_->serve(std::move(request_), std::move(exchange));
    } catch (const std::exception&) {
        // The exchange, dropped unanswered, sends 500.
    }
}

void Connection::writeResponse(mcp::HttpResponse response) {
    // The disconnect watch stops before writing, so the watcher cannot mark the client gone from
    // bytes of a following request.
    stopWatching();
    response_ = std::make_shared<http::response<http::string_body>>();
    auto& res = *response_;
    res.version(11);
    res.result(static_cast<unsigned>(response.status));
    for (auto& [name, value] : response.headers.fields()) res.insert(name, value);
    res.body() = std::move(response.body);
    res.keep_alive(keepAlive_);
    // prepare_payload sets Content-Length from the body, and keep_alive writes the connection
    // header that matches keepAlive_.
    res.prepare_payload();
    // The lambda keeps the message alive for the whole write.
    http::async_write(stream_, res, [self = shared_from_this(), keep = response_](ErrorCode ec, size_t n) {
        self->onWrite(ec, n);
    });
}

// Writes the status line, the given headers and chunked Transfer-Encoding by hand. Any chunks
// already queued stay after this head, and the read loop then learns when the client leaves.
void Connection::openStream(mcp::HttpHeaders headers, std::function<void()> onClose,
                            std::shared_ptr<std::atomic<bool>> closedFlag) {
    stopWatching();
    streaming_ = true;
    onClose_ = std::move(onClose);
    closedFlag_ = std::move(closedFlag);
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (const auto& [name, value] : headers.fields()) head += name + ": " + value + "\r\n";
    head += "Transfer-Encoding: chunked\r\n\r\n";
    pending_ = std::move(head) + pending_;
    flushStream();
    readWhileStreaming();
}

void Connection::sendEvent(std::string text) {
    // Before streaming_ is set, chunks only queue in pending_; openStream flushes them after the
    // head.
    if (streamClosed_) return;
    pending_ += chunk(text);
    if (streaming_) flushStream();
}

void Connection::flushStream() {
    // Skips the flush while a write is running, when nothing is queued, or once the stream has
    // ended. onStreamWrite calls it again after each write.
    if (writing_ || pending_.empty() || streamClosed_) return;
    writing_ = true;
    out_ = std::move(pending_);
    pending_.clear();
    net::async_write(stream_, net::buffer(out_),
                     beast::bind_front_handler(&Connection::onStreamWrite, shared_from_this()));
}

void Connection::onStreamWrite(ErrorCode ec, size_t) {
    writing_ = false;
    if (ec) return endStream();
    flushStream();
}

// The client sends nothing more on an event stream; a read only learns when it leaves.
void Connection::readWhileStreaming() {
    stream_.async_read_some(net::buffer(drain_), [self = shared_from_this()](ErrorCode ec, size_t) {
        if (ec) return self->endStream();
        self->readWhileStreaming();
    });
}

void Connection::endStream() {
    // Runs once. It marks the shared flag so StreamHandle::send returns false, calls the close
    // callback, then closes the socket.
    if (streamClosed_) return;
    streamClosed_ = true;
    if (closedFlag_) closedFlag_->store(true);
    // The callback is moved out first, so it runs at most once even if it leads back here.
    if (auto cb = std::move(onClose_)) cb();
    onClose_ = nullptr;
    close();
}

class BeastServer : public HTTPServer {
public:
    BeastServer(std::string addr, mcp::Server& s, mcp::Server& legacy) : addr_(std::move(addr)) {
        // I/O threads are half the hardware threads, at least one; the worker pool gets all of
        // them, at least two. With 8 hardware threads this gives 4 I/O threads and a pool of 8.
        const unsigned hw = std::max(2u, std::thread::hardware_concurrency());
        ioThreads_ = std::max(1u, hw / 2);
        pool_ = std::make_unique<mcp::WorkerPool>(hw);
        mcp::StreamableHTTPOptions streamable;
        streamable.maxBodyBytes = kMaxBody;
        // The route lambdas capture s and legacy by reference, which is why both must outlive the
        // server.
        front_.routes.push_back(
            {"/mcp", mcp::newStreamableHTTPHandler([&s](const mcp::HttpRequest&) { return &s; }, *pool_,
                                                   streamable)});
        mcp::SSEOptions sse;
        sse.maxBodyBytes = kMaxBody;
        front_.routes.push_back(
            {"/sse",
             mcp::newSSEHandler([&legacy](const mcp::HttpRequest&) { return &legacy; }, *pool_, sse)});
    }

    base::Status listenAndServe() override {
        auto endpoint = resolve();
        if (!endpoint) return base::fail(std::move(endpoint).error());
        ErrorCode ec;
        acceptor_.open(endpoint->protocol(), ec);
        if (ec) return failure("socket", ec);
        acceptor_.set_option(net::socket_base::reuse_address(true), ec);
        // An IPv6 socket with v6_only off also accepts IPv4 clients, so ":8080", bound to "::",
        // serves both.
        if (endpoint->address().is_v6()) acceptor_.set_option(net::ip::v6_only(false), ec);
        acceptor_.bind(*endpoint, ec);
        if (ec) return failure("bind", ec);
        acceptor_.listen(net::socket_base::max_listen_connections, ec);
        if (ec) return failure("listen", ec);
        // The Host check is enabled only for a loopback bind address. ":8080" binds the
        // unspecified address and leaves it off.
        front_.loopbackOnly = endpoint->address().is_loopback();

        accept();
        std::vector<std::thread> threads;
        // The calling thread is itself one of the ioThreads_ loops; it returns after the context
        // is stopped and every loop has ended.
        for (unsigned i = 1; i < ioThreads_; ++i) threads.emplace_back([this] { runLoop(); });
        runLoop();
        for (auto& t : threads) t.join();
        // run returns once onAccept stops the context, so acceptError_ holds the accept failure
        // being reported.
        return failure("accept", acceptError_);
    }

private:
    base::Status failure(const char* op, ErrorCode ec) const {
        return base::fail("listen tcp " + addr_ + ": " + op + ": " + ec.message());
    }

    // Splits at the last colon, so "[::1]:8080" gives host "::1" and an unbracketed "::1:8080"
    // fails. Before resolving, a numeric port over 65535 or longer than five digits is rejected.
    // An empty host tries the IPv6 any-address first, then the IPv4 one.
    base::Result<tcp::endpoint> resolve() {
        const size_t colon = addr_.rfind(':');
        if (colon == std::string::npos)
            return base::fail("listen tcp " + addr_ + ": missing port in address");
        std::string host = addr_.substr(0, colon);
        const std::string port = addr_.substr(colon + 1);
        if (!host.empty() && host.front() == '[') {
            if (host.back() != ']') return base::fail("listen tcp " + addr_ + ": bad address");
            host = host.substr(1, host.size() - 2);
        } else if (host.find(':') != std::string::npos) {
            return base::fail("listen tcp " + addr_ + ": too many colons in address");
        }
        // A numeric port beyond 65535 would otherwise wrap around in the resolver.
        if (!port.empty() && port.find_first_not_of("0123456789") == std::string::npos &&
            (port.size() > 5 || std::stoul(port) > 65535))
            return base::fail("listen tcp " + addr_ + ": address " + port + ": invalid port");
        ErrorCode ec;
        tcp::resolver resolver(ioc_);
        auto flags = tcp::resolver::passive;
        if (host.empty()) {
            auto results = resolver.resolve(tcp::v6(), "::", port, flags, ec);
            if (!ec && !results.empty()) return results.begin()->endpoint();
            results = resolver.resolve(tcp::v4(), "0.0.0.0", port, flags, ec);
            if (!ec && !results.empty()) return results.begin()->endpoint();
        } else {
            auto results = resolver.resolve(host, port, flags, ec);
            if (!ec && !results.empty()) return results.begin()->endpoint();
        }
        return base::fail("listen tcp " + addr_ + ": lookup " + (host.empty() ? port : host) + ": " +
                          (ec ? ec.message() : std::string("no address found")));
    }

    // An exception from a handler ends run early. The loop restarts it so the thread keeps
    // serving, and returns only when run ends normally after stop.
    void runLoop() {
        for (;;) {
            try {
                ioc_.run();
                return;
            } catch (const std::exception&) {
                // A handler failed; the others go on.
            }
        }
    }

    void accept() {
        // Each accepted socket gets its own new strand, which is what keeps one connection's
        // handlers from running in parallel.
        acceptor_.async_accept(net::make_strand(ioc_),
                               [this](ErrorCode ec, tcp::socket socket) { onAccept(ec, std::move(socket)); });
    }

    void onAccept(ErrorCode ec, tcp::socket socket) {
        if (!ec) {
            std::make_shared<Connection>(std::move(socket), front_)->start();
            return accept();
        }
        // Running out of descriptors, buffers or memory, or an aborted connection, is treated as
        // passing: accepting resumes after 50 ms. Any other error ends the server.
        if (ec == net::error::no_descriptors || ec == net::error::no_buffer_space ||
            ec == net::error::no_memory || ec == net::error::connection_aborted) {
            // Out of descriptors or memory for a moment: try again shortly.
            retry_.expires_after(std::chrono::milliseconds(50));
            retry_.async_wait([this](ErrorCode) { accept(); });
            return;
        }
        acceptError_ = ec;
        ioc_.stop();
    }

    std::string addr_;
    unsigned ioThreads_ = 1;
    std::unique_ptr<mcp::WorkerPool> pool_;
    Front front_;
    net::io_context ioc_;
    tcp::acceptor acceptor_{ioc_};
    net::steady_timer retry_{ioc_};
    ErrorCode acceptError_;
};

}  // namespace

std::unique_ptr<HTTPServer> newHTTPServer(std::string addr, mcp::Server& s, mcp::Server& legacy) {
    return std::make_unique<BeastServer>(std::move(addr), s, legacy);
}

}  // namespace server
