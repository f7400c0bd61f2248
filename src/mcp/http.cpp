// Plain HTTP values shared by the HTTP transports, and the worker pool
// their handlers run on.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "mcp/http_detail.hpp"
#include "mcp/mcp.hpp"

namespace mcp {

namespace detail {

// Folds only ASCII letters, which is enough for header names and media types.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view trimOws(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string mediaType(std::string_view value) {
    // For example, "Application/JSON; charset=utf-8" gives "application/json"; a value without ';'
    // is taken whole.
    std::string_view t = trimOws(value.substr(0, value.find(';')));
    std::string out(t);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string percentDecode(std::string_view s) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace detail

void HttpHeaders::add(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::set(const std::string& name, std::string value) {
    // Removes every case-insensitive match first, so the new field ends up last with the name
    // spelled as given.
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                                 [&](const Field& f) { return detail::equalsIgnoreCase(f.first, name); }),
                  fields_.end());
    fields_.emplace_back(name, std::move(value));
}

// Returns a pointer into the field list; a later add or set may move the list and leave the
// pointer dangling.
const std::string* HttpHeaders::find(std::string_view name) const {
    for (const auto& f : fields_) {
        if (detail::equalsIgnoreCase(f.first, name)) return &f.second;
    }
    return nullptr;
}

std::optional<std::string> HttpRequest::queryParam(std::string_view name) const {
    std::string_view q = query;
    while (!q.empty()) {
        const size_t amp = q.find('&');
        std::string_view pair = q.substr(0, amp);
        q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
        const size_t eq = pair.find('=');
        // The key is decoded before it is compared, so "a%62=1" matches the name "ab"; the first
        // matching pair wins.
        std::string key = detail::percentDecode(pair.substr(0, eq));
        if (key != name) continue;
        // A key without '=' yields an empty value, which is different from an absent parameter.
        return eq == std::string_view::npos ? std::string() : detail::percentDecode(pair.substr(eq + 1));
    }
    return std::nullopt;
}

HttpResponse HttpResponse::text(int status, std::string_view message) {
    HttpResponse r;
    r.status = status;
    r.headers.add("Content-Type", "text/plain; charset=utf-8");
    r.headers.add("X-Content-Type-Options", "nosniff");
    r.body.assign(message);
    r.body += '\n';
    return r;
}

HttpResponse bodyTooLarge(size_t limit) {
    return HttpResponse::text(413, "request body exceeds " + std::to_string(limit) + " bytes");
}

struct WorkerPool::Impl {
    std::mutex mu;
    std::condition_variable ready;
    std::deque<std::function<void()>> queue;
    size_t maxQueued = 0;
    bool closing = false;
    std::vector<std::thread> threads;

    void work() {
        for (;;) {
            std::unique_lock lock(mu);
            // The predicate also wakes a worker for a job that was queued before it started
            // waiting.
            ready.wait(lock, [this] { return closing || !queue.empty(); });
            // Returns only once the queue is empty, so on closing the workers finish every queued
            // job before they exit.
            if (queue.empty()) return;
            auto job = std::move(queue.front());
            queue.pop_front();
            // The job runs without the lock, so other workers and submit are not held up while it
            // runs.
            lock.unlock();
            try {
                job();
            } catch (...) {
                // A job reports its own failures; one that throws must not end the worker.
            }
        }
    }
};

WorkerPool::WorkerPool(size_t threads, size_t maxQueued) : impl_(std::make_unique<Impl>()) {
    // hardware_concurrency may report 0; the floor of 2 applies then and on single-core machines.
    if (threads == 0) threads = std::max<size_t>(std::thread::hardware_concurrency(), 2);
    // A limit of 0 becomes 1 so that at least one job can be queued.
    impl_->maxQueued = std::max<size_t>(maxQueued, 1);
    for (size_t i = 0; i < threads; ++i) {
        try {
            // Captures the raw Impl pointer. The destructor joins every thread in its body, before
            // the member impl_ is destroyed, so the pointer outlives every worker.
            impl_->threads.emplace_back([impl = impl_.get()] { impl->work(); });
        } catch (const std::exception&) {
            // If thread creation throws, the threads started so far are kept. With none started,
            // submit refuses every job.
            break;  // fewer threads than asked
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(impl_->mu);
        // Set under the lock so that a worker between its predicate check and its wait cannot miss
        // the notification below.
        impl_->closing = true;
    }
    impl_->ready.notify_all();
    for (auto& t : impl_->threads) t.join();
}

bool WorkerPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(impl_->mu);
        // A refused job is destroyed along with the argument; the caller learns of the refusal
        // only through the false result.
        if (impl_->closing || impl_->threads.empty() || impl_->queue.size() >= impl_->maxQueued) return false;
        impl_->queue.push_back(std::move(job));
    }
    // Notifying after the lock is released lets the woken worker take the lock at once.
    impl_->ready.notify_one();
    return true;
}

size_t WorkerPool::threads() const {
    // May be fewer than requested if thread creation failed in the constructor.
    return impl_->threads.size();
}

}  // namespace mcp
