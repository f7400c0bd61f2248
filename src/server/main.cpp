// Entry point: reads the command line and the environment, builds the
// server instances and serves MCP on standard input and output or over HTTP.
#include <fmt/chrono.h>
#include <fmt/format.h>

#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "artifact/artifact.hpp"
#include "server/flags.hpp"
#include "server/http.hpp"
#include "server/server.hpp"
#include "tools/tools.hpp"
#include "version/version.hpp"

namespace {

// A status line with the local date and time in front, on standard error.
void logLine(const std::string& message) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    fmt::print(stderr, "{:%Y/%m/%d %H:%M:%S} {}\n", local, message);
}

std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

int serveStdio(mcp::Server& instance) {
    fmt::print(stderr, "Starting Barcode MCP Server on stdio...\n");
    std::ios::sync_with_stdio(false);
    auto status = mcp::serveStdio(instance, std::cin, std::cout);
    if (!status) {
        logLine(status.error().message);
        return 1;
    }
    return 0;
}

int serveHTTP(const std::string& addr, mcp::Server& primary) {
    fmt::print(stderr, "Starting Barcode MCP Server on {}: Streamable HTTP at /mcp, legacy SSE at /sse\n",
               addr);
    auto legacy = server::newServer(/*withSkills=*/false, /*allowPath=*/false);
    if (!legacy) {
        fmt::print(stderr, "Error: {}\n", legacy.error().message);
        return 1;
    }
    auto front = server::newHTTPServer(addr, primary, **legacy);
    auto status = front->listenAndServe();
    logLine("HTTP server failed: " + (status ? std::string("the listener stopped") : status.error().message));
    return 1;
}

// Image buffers (a few hundred kilobytes to tens of megabytes) are made and
// dropped many times per decode_barcode call. By default the C library maps
// each of them afresh and hands it back on release, so every call pays a
// page fault for each 4 KiB it touches again; kept in the heap, the pages are
// reused (buffers above 32 MiB are still mapped on their own, and free
// memory beyond 64 MiB at the top of the heap goes back to the system).
void keepImageBuffersInTheHeap() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 4 << 20);
}

}  // namespace

int main(int argc, char** argv) {
    keepImageBuffersInTheHeap();
    // A client that goes away must not kill the process on the next write.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string program = argc > 0 ? argv[0] : "mcp-server";
    const std::string artifactDefault = envOr("ARTIFACT_GRPC_ADDR");
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);

    auto parsed = server::parseFlags(args, artifactDefault);
    switch (parsed.outcome) {
        case server::ParseOutcome::Help:
            fmt::print(stderr, "{}", server::usage(program, artifactDefault));
            return 0;
        case server::ParseOutcome::Error:
            fmt::print(stderr, "{}\n{}", parsed.diagnostic, server::usage(program, artifactDefault));
            return 2;
        case server::ParseOutcome::Ok:
            break;
    }
    const server::Flags& flags = parsed.flags;

    if (flags.version) {
        fmt::print("Zorvan Barcode MCP Server v{}\nAuthor: {}\n", version::Version, "Tobias Harwick");
        std::fflush(stdout);
        return 0;
    }

    if (!flags.artifactAddr.empty()) {
        auto client = artifact::NewClientWithAddr(flags.artifactAddr);
        if (!client) {
            fmt::print(stderr, "Warning: Could not connect to artifact server at {}: {}\n",
                       flags.artifactAddr, client.error().message);
        } else {
            tools::setArtifactClient(*client);
            fmt::print(stderr, "Connected to artifact server at {}\n", flags.artifactAddr);
        }
    }

    auto primary = server::newServer(/*withSkills=*/true, /*allowPath=*/flags.addr.empty());
    if (!primary) {
        fmt::print(stderr, "Error: {}\n", primary.error().message);
        return 1;
    }
    if (!flags.addr.empty()) return serveHTTP(flags.addr, **primary);
    return serveStdio(**primary);
}
