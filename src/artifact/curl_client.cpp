// The HTTP/2 client over libcurl. One multi handle, driven by one worker
// thread, runs every transfer, so concurrent calls share the open HTTP/2
// connections (as streams of one connection) and the connections stay open
// between calls. Callers hand a prepared transfer to the worker and wait for
// it; the worker looks at each running transfer's cancel flag every few
// milliseconds and drops a cancelled transfer at once, which resets its
// stream (or closes the connection when nothing else uses it).
//
// Plain-HTTP addresses speak HTTP/2 from the first byte (prior knowledge).
// libcurl 7.88 breaks a connection when a prior-knowledge transfer reuses it
// ("Error in the HTTP2 framing layer"), so each plain-HTTP transfer first
// tries to reuse an open HTTP/2 connection without prior knowledge and
// without leave to open a socket; only when there is none does it run again
// with prior knowledge on a fresh connection, which later transfers reuse.
#include <signal.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "artifact/curl_library.hpp"
#include "artifact/detail.hpp"

namespace artifact {
namespace {

// While transfers run, the worker looks at their cancel flags this often.
constexpr int kCancelPollMs = 20;
constexpr int kIdlePollMs = 1000;

// The opened library; only used once CurlClient::create has opened it.
const detail::CurlLibrary& lib() {
    return *detail::curlLibrary(nullptr);
}

struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::shared_ptr<const std::atomic<bool>> cancelFlag;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    bool tls = false;
    bool reuseOnly = false;      // may not open a connection of its own
    bool refusedSocket = false;  // a reuse-only attempt found no connection
    std::array<char, CURL_ERROR_SIZE> errorText{};
    HttpResponse response;
    std::optional<RpcError> error;
    bool done = false;  // guarded by the client's mutex
    std::condition_variable cv;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (easy) lib().easyCleanup(easy);
        lib().slistFreeAll(headers);
    }
    bool cancelled() const { return cancelFlag && cancelFlag->load(); }
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->response.body.append(data, size * count);
    return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& headers = static_cast<Transfer*>(user)->response.headers;
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        headers.clear();  // a new response head (after an interim one)
        return size * count;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return size * count;
    std::string name(line.substr(0, colon));
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    headers.push_back({std::move(name), std::string(value)});
    return size * count;
}

curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* t = static_cast<Transfer*>(user);
    if (t->reuseOnly) {
        t->refusedSocket = true;
        return CURL_SOCKET_BAD;
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Sets the HTTP version and connection rules of one attempt (see the top).
void setAttempt(Transfer& t, bool tls, bool reuseOnly) {
    t.reuseOnly = reuseOnly;
    t.refusedSocket = false;
    long version = CURL_HTTP_VERSION_2TLS;
    if (!tls) version = reuseOnly ? CURL_HTTP_VERSION_2_0 : CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE;
    lib().easySetopt(t.easy, CURLOPT_HTTP_VERSION, version);
    lib().easySetopt(t.easy, CURLOPT_FRESH_CONNECT, !tls && !reuseOnly ? 1L : 0L);
    lib().easySetopt(t.easy, CURLOPT_PIPEWAIT, 1L);
}

// Sets the time limit of the next attempt from the deadline; false when it has passed.
bool setTimeLimit(Transfer& t) {
    if (!t.deadline) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*t.deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    lib().easySetopt(t.easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    return true;
}

RpcError errorFor(CURLcode rc, const char* text) {
    switch (rc) {
        case CURLE_OPERATION_TIMEDOUT:
            return {"deadline_exceeded", "context deadline exceeded"};
        default:
            return {"unavailable", text && *text ? text : lib().easyStrerror(rc)};
    }
}

class CurlClient final : public HttpClient {
public:
    static std::shared_ptr<CurlClient> create() {
        if (!detail::curlLibrary(nullptr)) return nullptr;
        CURLM* multi = lib().multiInit();
        if (!multi) return nullptr;
        lib().multiSetopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
        auto client = std::shared_ptr<CurlClient>(new CurlClient(multi));
        try {
            client->worker_ = std::thread([c = client.get()] { c->run(); });
        } catch (const std::system_error&) {
            return nullptr;
        }
        return client;
    }

    ~CurlClient() override {
        {
            std::lock_guard lock(mu_);
            stopping_ = true;
        }
        lib().multiWakeup(multi_);
        if (worker_.joinable()) worker_.join();
        lib().multiCleanup(multi_);
    }

    base::Result<HttpResponse, RpcError> post(const CallContext& ctx, const HttpRequest& request) override {
        auto t = std::make_shared<Transfer>();
        t->cancelFlag = ctx.cancelFlag;
        t->easy = lib().easyInit();
        if (!t->easy) return base::fail(RpcError{"internal", "cannot create an HTTP transfer"});
        if (auto err = prepare(*t, ctx, request)) return base::fail(std::move(*err));

        {
            std::lock_guard lock(mu_);
            if (stopping_) return base::fail(RpcError{"canceled", "the artifact client is closed"});
            incoming_.push_back(t);
        }
        lib().multiWakeup(multi_);
        {
            std::unique_lock lock(mu_);
            t->cv.wait(lock, [&] { return t->done; });
        }
        if (t->error) return base::fail(std::move(*t->error));
        return std::move(t->response);
    }

private:
    explicit CurlClient(CURLM* multi) : multi_(multi) {}

    static std::optional<RpcError> prepare(Transfer& t, const CallContext& ctx, const HttpRequest& request) {
        for (const auto& h : request.headers) {
            if (h.name.find_first_of("\r\n:") != std::string::npos ||
                h.value.find_first_of("\r\n") != std::string::npos)
                return RpcError{
                    "invalid_argument",
                    "header " + h.name.substr(0, h.name.find_first_of("\r\n")) + " holds a line break"};
            // "Name;" is libcurl's way of sending a header with an empty value.
            const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
            t.headers = lib().slistAppend(t.headers, line.c_str());
        }
        // No interim 100 response and no default Accept header.
        t.headers = lib().slistAppend(t.headers, "Expect:");
        t.headers = lib().slistAppend(t.headers, "Accept:");
        if (!t.headers) return RpcError{"internal", "cannot build the request headers"};

        CURL* e = t.easy;
        t.tls = request.url.starts_with("https://");
        setAttempt(t, t.tls, /*reuseOnly=*/!t.tls);
        lib().easySetopt(e, CURLOPT_URL, request.url.c_str());
        lib().easySetopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        lib().easySetopt(e, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
        lib().easySetopt(e, CURLOPT_OPENSOCKETDATA, &t);
        lib().easySetopt(e, CURLOPT_PROXY, "");  // the store is reached directly
        lib().easySetopt(e, CURLOPT_NOSIGNAL, 1L);
        lib().easySetopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
        lib().easySetopt(e, CURLOPT_POST, 1L);
        lib().easySetopt(e, CURLOPT_POSTFIELDS, request.body.data());
        lib().easySetopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        lib().easySetopt(e, CURLOPT_HTTPHEADER, t.headers);
        lib().easySetopt(e, CURLOPT_WRITEFUNCTION, onBody);
        lib().easySetopt(e, CURLOPT_WRITEDATA, &t);
        lib().easySetopt(e, CURLOPT_HEADERFUNCTION, onHeader);
        lib().easySetopt(e, CURLOPT_HEADERDATA, &t);
        lib().easySetopt(e, CURLOPT_ERRORBUFFER, t.errorText.data());
        t.deadline = ctx.deadline;
        if (!setTimeLimit(t)) return RpcError{"deadline_exceeded", "context deadline exceeded"};
        return std::nullopt;
    }

    void finish(Transfer& t, std::optional<RpcError> error) {
        {
            std::lock_guard lock(mu_);
            t.error = std::move(error);
            t.done = true;
        }
        t.cv.notify_all();
    }

    void run() {
        // libcurl is told not to touch signals; a peer that closes a TLS
        // connection must not kill the process with SIGPIPE either.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

        std::unordered_map<CURL*, std::shared_ptr<Transfer>> active;
        for (;;) {
            std::vector<std::shared_ptr<Transfer>> fresh;
            bool stop = false;
            {
                std::lock_guard lock(mu_);
                stop = stopping_;
                fresh.swap(incoming_);
            }
            for (auto& t : fresh) {
                if (stop) {
                    finish(*t, RpcError{"canceled", "the artifact client is closed"});
                } else if (lib().multiAddHandle(multi_, t->easy) != CURLM_OK) {
                    finish(*t, RpcError{"internal", "cannot start the HTTP transfer"});
                } else {
                    active.emplace(t->easy, std::move(t));
                }
            }
            for (auto it = active.begin(); it != active.end();) {
                if (stop || it->second->cancelled()) {
                    // libcurl queues the stream's reset but sends it only with
                    // the connection's next traffic. With no other transfer
                    // running, the connection is closed instead, so that the
                    // store learns at once that the call is over.
                    if (active.size() == 1) lib().easySetopt(it->first, CURLOPT_FORBID_REUSE, 1L);
                    lib().multiRemoveHandle(multi_, it->first);
                    finish(*it->second, stop ? RpcError{"canceled", "the artifact client is closed"}
                                             : RpcError{"canceled", "context canceled"});
                    it = active.erase(it);
                } else {
                    ++it;
                }
            }
            if (stop) return;

            int running = 0;
            lib().multiPerform(multi_, &running);
            int queued = 0;
            while (CURLMsg* msg = lib().multiInfoRead(multi_, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                CURL* easy = msg->easy_handle;
                const CURLcode rc = msg->data.result;
                const auto it = active.find(easy);
                lib().multiRemoveHandle(multi_, easy);
                if (it == active.end()) continue;
                Transfer& t = *it->second;
                if (rc == CURLE_COULDNT_CONNECT && t.refusedSocket) {
                    // No open connection to reuse: again, on a new one.
                    setAttempt(t, t.tls, /*reuseOnly=*/false);
                    t.response = HttpResponse{};
                    t.errorText[0] = 0;
                    if (!setTimeLimit(t)) {
                        finish(t, RpcError{"deadline_exceeded", "context deadline exceeded"});
                        active.erase(it);
                    } else if (lib().multiAddHandle(multi_, easy) != CURLM_OK) {
                        finish(t, RpcError{"internal", "cannot start the HTTP transfer"});
                        active.erase(it);
                    }
                    continue;
                }
                if (rc == CURLE_OK) {
                    long status = 0;
                    lib().easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                    t.response.status = static_cast<int>(status);
                    finish(t, std::nullopt);
                } else {
                    finish(t, errorFor(rc, t.errorText.data()));
                }
                active.erase(it);
            }
            lib().multiPoll(multi_, nullptr, 0, active.empty() ? kIdlePollMs : kCancelPollMs, nullptr);
        }
    }

    CURLM* multi_;
    std::thread worker_;
    std::mutex mu_;
    std::vector<std::shared_ptr<Transfer>> incoming_;  // guarded by mu_
    bool stopping_ = false;                            // guarded by mu_
};

}  // namespace

std::shared_ptr<HttpClient> NewHTTP2Client() {
    return CurlClient::create();
}

}  // namespace artifact
