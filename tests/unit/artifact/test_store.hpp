// Runs tests/artifact-store/store.mjs (an in-memory Connect artifact store on
// loopback) as a child process for the duration of a test.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawnp, so the child inherits the test's current environment, including anything
// ScopedEnv has set.
extern char** environ;

namespace artifact_test {

// Owns the node child, its two pipe ends and the records file, so copying is disabled. A setup
// failure adds a non-fatal failure and leaves port_ at -1, so ready() returns false.
class TestStore {
public:
    // mode: "normal", "error" or "hang"; extra: more command-line flags.
    explicit TestStore(const std::string& mode, std::vector<std::string> extra = {}) {
        // The process id and a per-process counter make each records file name unique, both across
        // stores in one test binary and across test binaries running at the same time.
        static std::atomic<int> counter{0};
        records_ =
            std::filesystem::path(testing::TempDir()) /
            ("artifact-store-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".jsonl");
        // ARTIFACT_STORE_SCRIPT is a macro that holds the script path; its npm packages must sit
        // next to it.
        const std::filesystem::path script = ARTIFACT_STORE_SCRIPT;
        if (!std::filesystem::exists(script.parent_path() / "node_modules" / "@connectrpc" /
                                     "connect-node")) {
            ADD_FAILURE() << "the test store's packages are missing: run `npm ci` in "
                          << script.parent_path();
            return;
        }
        // "--port 0" makes the store choose a free port, which it reports on stdout and readPort
        // reads.
        std::vector<std::string> args{
            "node", script.string(),    "--port", "0", "--records", records_.string(), "--mode",
            mode,   "--exit-with-stdin"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        // The store's stdout tells the port; its stdin stays open while this
        // object lives, and the store ends when it closes (also when the test
        // process dies).
        int out[2], in[2];
        // With O_CLOEXEC the original pipe descriptors close in the child, which keeps only the
        // stdin and stdout duplicates. It therefore never holds the write end of its own stdin,
        // and closing in_ here reaches it as end of input.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        // posix_spawnp looks node up on PATH.
        const int rc = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(in[0]);
        // The write end is stored even when spawning fails, so the destructor still closes it.
        in_ = in[1];
        // pid_ is reset to -1 so the destructor never signals or waits on a process that was not
        // started.
        if (rc != 0) {
            ::close(out[0]);
            pid_ = -1;
            ADD_FAILURE() << "cannot start node: " << std::strerror(rc);
            return;
        }
        out_ = out[0];
        // Blocks for up to 30 s waiting for the first line of the store's output.
        port_ = readPort();
        if (port_ <= 0) ADD_FAILURE() << "the test store did not announce its port";
    }

    // SIGTERM, then waitpid to reap the child, so no zombie is left behind. The error_code
    // overload keeps the file removal from throwing in a destructor.
    ~TestStore() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (out_ >= 0) ::close(out_);
        if (in_ >= 0) ::close(in_);
        std::error_code ec;
        std::filesystem::remove(records_, ec);
    }

    TestStore(const TestStore&) = delete;
    TestStore& operator=(const TestStore&) = delete;

    // True only after a positive port was read. A failed spawn, a missing package or a silent
    // store all leave it false.
    bool ready() const { return port_ > 0; }
    int port() const { return port_; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }

    // Every record so far, oldest first.
    std::vector<nlohmann::json> records() const {
        // Reopens and reparses the whole file on every call, skipping empty lines, so each result
        // reflects what the store has written so far.
        std::vector<nlohmann::json> out;
        std::ifstream in(records_);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(nlohmann::json::parse(line));
        return out;
    }

    // Waits up to timeout for a record satisfying pred.
    template <class Pred>
    bool waitForRecord(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        // The do-while checks at least once, even with a zero timeout, and then polls every 20 ms.
        const auto end = std::chrono::steady_clock::now() + timeout;
        do {
            for (const auto& r : records())
                if (pred(r)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

private:
    // Reads one byte at a time so nothing after the newline is consumed. Polls in 200 ms slices so
    // the 30 s limit is checked regularly. End of file or a read error gives -1. atoi turns
    // "43817" into 43817, and a non-numeric line gives 0, which ready() also treats as failure.
    int readPort() {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char c;
            const ssize_t n = ::read(out_, &c, 1);
            if (n <= 0) return -1;
            if (c == '\n') return std::atoi(line.c_str());
            line += c;
        }
        return -1;
    }

    // -1 marks each of these as not obtained, and the destructor and ready() test for exactly
    // that.
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    int port_ = -1;
    std::filesystem::path records_;
};

// Sets an environment variable (or unsets it for nullptr) for one scope.
class ScopedEnv {
public:
    // The previous value is copied into old_ right away, before setenv can change what getenv's
    // pointer refers to.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Puts back the saved value, or unsets the variable if it was unset when the guard was made.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    // Empty means the variable did not exist before this guard. That is distinct from having held
    // an empty string.
    std::optional<std::string> old_;
};

}  // namespace artifact_test
