// Newline-delimited JSON-RPC over a pair of streams, message decoding and
// encoding, and small text helpers.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <istream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "mcp/detail.hpp"
#include "mcp/mcp.hpp"

namespace mcp {

namespace detail {

// Standard base64 with '=' padding: each 3 input bytes make 4 characters, e.g. "Ma" packs to
// 0x4D6100 and yields "TWE=".
std::string base64Encode(std::string_view bytes) {
    static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    const size_t rest = bytes.size() - i;
    // One leftover byte fills only two 6-bit digits, so two pad signs follow; two leftover bytes
    // fill three digits and take one.
    if (rest == 1) {
        const unsigned v = p[i] << 16;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Serializes the value and, when it is longer than maxBytes, cuts it at a character boundary and
// appends an ellipsis, so a cut result is a little longer than maxBytes.
std::string shortDump(const Json& value, size_t maxBytes) {
    std::string s = serialize(value);
    if (s.size() > maxBytes) {
        // Steps back over UTF-8 continuation bytes (10xxxxxx) so a multibyte character is never
        // split; if s[maxBytes] is the second byte of a character starting at maxBytes-1, the cut
        // lands at maxBytes-1.
        size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
        s.resize(cut);
        s += "…";
    }
    return s;
}

}  // namespace detail

namespace {

// Deeper documents are refused before parsing: several steps after the
// parser (copies, conversions, validation) recurse over the nesting.
constexpr int kMaxDepth = 128;

// Counts bracket nesting outside string literals, skipping the character after each backslash; it
// only checks depth and leaves unbalanced or malformed text to the parser. 129 opening brackets in
// a row return true.
bool tooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// True for an empty line too, which onLine therefore skips.
bool blank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

// One stdio session: the reader thread feeds a bounded queue that a fixed
// set of workers drains; responses are written one whole line at a time.
class StdioSession {
public:
    // A worker count of zero means one per hardware thread, never fewer than two; the queue holds
    // twice as many jobs as threads, e.g. 4 workers allow 8 waiting requests.
    StdioSession(Server& server, std::ostream& out) : server_(server), out_(out) {
        size_t n = server.options().workers;
        if (n == 0) n = std::thread::hardware_concurrency();
        n = std::max<size_t>(n, 2);
        capacity_ = n * 2;
        try {
            for (size_t i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
        } catch (const std::exception&) {
            // Fewer threads than asked; with none at all requests run on the reader.
        }
    }

    ~StdioSession() { finish(); }

    void onLine(std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (blank(line)) return;
        auto parsed = parseMessage(line);
        if (!parsed.ok()) {
            // An unparseable line gets an error reply with a null id, since no id could be read.
            write(errorResponse(Json(), parsed.error()));
            return;
        }
        Json& message = parsed.value();
        if (!message.is_object() || !message.contains("id")) {
            // Notifications (and invalid messages) are answered at once, on the
            // reader, so a cancellation is never stuck behind the work it cancels.
            if (message.is_object()) cancelQueued(message);
            respond(server_.handle(message, session_));
            return;
        }
        auto flag = std::make_shared<std::atomic<bool>>(false);
        // With no workers, each request is handled on the reader, one at a time.
        if (threads_.empty()) {
            respond(server_.handle(message, session_, flag));
            return;
        }
        const Json& id = message["id"];
        // The key is the id's JSON text, so the string "1" and the number 1 stay distinct; ids of
        // other types get an empty key and are never registered for cancellation.
        std::string key = id.is_string() || id.is_number() ? id.dump() : std::string();
        std::unique_lock lock(mu_);
        // A full queue blocks the reader, so no more input is read until a worker takes a job.
        notFull_.wait(lock, [this] { return queue_.size() < capacity_; });
        // Registered when queued, so a cancellation that arrives before a worker starts the job
        // still sets its flag; a multimap because the same id may be in flight more than once.
        if (!key.empty()) pending_.emplace(key, flag);
        queue_.push_back(Job{std::move(message), std::move(flag), std::move(key)});
        lock.unlock();
        notEmpty_.notify_one();
    }

    // Only the first call acts; workers go on draining queued jobs, exit once the queue is empty,
    // and join waits for them.
    void finish() {
        {
            std::lock_guard lock(mu_);
            if (closing_) return;
            closing_ = true;
        }
        notEmpty_.notify_all();
        for (auto& t : threads_) t.join();
    }

    base::Status status() const {
        if (writeFailed_) return base::fail("writing to the output failed");
        return {};
    }

private:
    struct Job {
        Json message;
        std::shared_ptr<std::atomic<bool>> flag;
        std::string key;
    };

    void cancelQueued(const Json& message) {
        auto m = message.find("method");
        // Only well-formed cancellation notices with a string or numeric requestId act here;
        // onLine still passes the notice to the server afterwards.
        if (m == message.end() || !m->is_string() || *m != "notifications/cancelled") return;
        auto p = message.find("params");
        if (p == message.end() || !p->is_object()) return;
        auto rid = p->find("requestId");
        if (rid == p->end() || !(rid->is_string() || rid->is_number())) return;
        const std::string key = rid->dump();
        std::lock_guard lock(mu_);
        auto [begin, end] = pending_.equal_range(key);
        // Every pending entry with that id is flagged, whether queued or already running, because
        // entries leave pending_ only after handling.
        for (auto it = begin; it != end; ++it) it->second->store(true);
    }

    void work() {
        for (;;) {
            std::unique_lock lock(mu_);
            notEmpty_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            // Returning only when the queue is empty means jobs queued before finish() still run.
            if (queue_.empty()) return;  // closing and drained
            Job job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            notFull_.notify_one();

            respond(server_.handle(job.message, session_, job.flag));

            if (!job.key.empty()) {
                std::lock_guard relock(mu_);
                auto [begin, end] = pending_.equal_range(job.key);
                for (auto it = begin; it != end; ++it) {
                    // Matching by flag removes only this job's entry, so other requests reusing
                    // the id stay cancellable.
                    if (it->second == job.flag) {
                        pending_.erase(it);
                        break;
                    }
                }
            }
        }
    }

    void respond(const std::optional<Json>& response) {
        if (response) write(*response);
    }

    void write(const Json& message) {
        std::string line = serialize(message);
        line += '\n';
        // The whole line is written and flushed under outMu_, so lines from concurrent workers
        // never interleave; after the first failure each later write is dropped and status()
        // reports it.
        std::lock_guard lock(outMu_);
        if (writeFailed_) return;
        out_.write(line.data(), static_cast<std::streamsize>(line.size()));
        out_.flush();
        if (!out_) writeFailed_ = true;
    }

    Server& server_;
    std::ostream& out_;
    Session session_;
    size_t capacity_ = 4;
    std::vector<std::thread> threads_;

    std::mutex mu_;  // queue, pending, closing
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    std::deque<Job> queue_;
    std::unordered_multimap<std::string, std::shared_ptr<std::atomic<bool>>> pending_;
    bool closing_ = false;

    std::mutex outMu_;
    bool writeFailed_ = false;
};

}  // namespace

// The depth check runs first so an over-deep document never reaches the parser; parser exceptions
// become ParseError with the library's bracketed prefix removed.
base::Result<Json, RpcError> parseMessage(std::string_view text) {
    if (tooDeep(text)) {
        return base::fail(RpcError{errc::ParseError, "Parse error: the message nests too deeply", {}});
    }
    try {
        return Json::parse(text);
    } catch (const std::exception& e) {
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at ..." → "parse error at ..."
        if (!what.empty() && what.front() == '[') {
            auto close = what.find("] ");
            if (close != std::string::npos) what.erase(0, close + 2);
        }
        return base::fail(RpcError{errc::ParseError, "Parse error: " + what, {}});
    }
}

std::string serialize(const Json& message) {
    // Compact output with non-ASCII text kept as UTF-8; invalid UTF-8 is replaced rather than
    // throwing.
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Reads until end of input or a read error, waits for every queued request before restoring the
// tie, and returns a status that reflects only output failures.
base::Status serveStdio(Server& server, std::istream& in, std::ostream& out) {
    // A tied input stream flushes its output before every read. The reader
    // would then flush the output outside the write lock while a worker is
    // writing to it, and a line can come out twice (std::cin is tied to
    // std::cout). The workers flush every line themselves.
    std::ostream* const tied = in.tie(nullptr);
    StdioSession session(server, out);
    std::string line;
    while (std::getline(in, line)) session.onLine(line);
    session.finish();
    in.tie(tied);
    return session.status();
}

}  // namespace mcp
