/*
 * Runs serveStdio over in-memory streams and checks what it writes: one JSON line per reply, and
 * errors for unreadable lines without ending the session. It also checks that each request id is
 * answered once even under concurrent workers, that cancellation reaches running handlers, and
 * that each reply is flushed exactly once. serve feeds the input and parses every output line, and
 * byId indexes replies by id.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mcp/mcp.hpp"
#include "test_support.hpp"

namespace mcp {
namespace {

using mcp::testing::addEchoTool;
using mcp::testing::request;
using mcp::testing::testOptions;

// Runs serveStdio over the given input and returns the output lines as JSON.
std::vector<Json> serve(Server& server, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    EXPECT_TRUE(serveStdio(server, in, out).ok());
    std::vector<Json> lines;
    std::istringstream reread(out.str());
    std::string line;
    // Each output line must parse on its own, which shows that replies are never interleaved
    // within a line.
    while (std::getline(reread, line)) {
        auto parsed = parseMessage(line);
        EXPECT_TRUE(parsed.ok()) << line;
        if (parsed.ok()) lines.push_back(parsed.value());
    }
    return lines;
}

std::map<std::string, Json> byId(const std::vector<Json>& lines) {
    std::map<std::string, Json> m;
    for (const auto& l : lines) {
        // Replies with a null id are skipped. Keying by the dump lets number and string ids share
        // one map, and a second reply to the same id is flagged.
        if (l["id"].is_null()) continue;
        EXPECT_TRUE(m.emplace(l["id"].dump(), l).second) << "answered twice: " << l.dump();
    }
    return m;
}

TEST(StdioTest, BadLinesDoNotEndTheSession) {
    Server server(testOptions());
    addEchoTool(server);
    // The input holds an unparsable line, blank and whitespace-only lines, CRLF endings, a batch
    // array, an unknown method, a notification and 200 open brackets. It also has a string with an
    // invalid byte and a last request without a trailing newline.
    std::string input = "{not json\n\n   \r\n" + request(1, "ping").dump() + "\r\n" + "[1,2]\n" +
                        request(2, "no/such").dump() + "\n" +
                        R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                        "\n" +
                        std::string(200, '[') + "\n" + "\"\xff\"\n" + request(3, "tools/list").dump();
    auto lines = serve(server, input);
    // Seven replies: three requests with ids and four errors without one. The blank lines and the
    // notification get none.
    ASSERT_EQ(lines.size(), 7u);
    // Errors without an id are written by the reader, in input order.
    std::vector<Json> nullIds;
    for (const auto& l : lines) {
        if (l["id"].is_null()) nullIds.push_back(l["error"]);
    }
    ASSERT_EQ(nullIds.size(), 4u);
    EXPECT_EQ(nullIds[0]["code"], -32700);
    EXPECT_EQ(nullIds[1]["code"], -32600);
    EXPECT_EQ(nullIds[2]["code"], -32700);
    EXPECT_EQ(nullIds[2]["message"], "Parse error: the message nests too deeply");
    EXPECT_EQ(nullIds[3]["code"], -32700);
    auto m = byId(lines);
    EXPECT_EQ(m["1"]["result"], Json::object());
    EXPECT_EQ(m["2"]["error"]["code"], -32601);
    EXPECT_EQ(m["3"]["result"]["tools"].size(), 1u);
}

TEST(StdioTest, ConcurrentRequestsAnsweredOnceEach) {
    Server server(testOptions());
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    server.addTool(Tool{"slow", "", "", Json{{"type", "object"}}, std::nullopt},
                   [&](const RequestContext&, const Json& args) -> base::Result<CallToolResult> {
                       // running counts the handlers inside the tool at once. The compare-exchange
                       // loop raises peak, retrying only while the new count is still higher.
                       int now = ++running;
                       int seen = peak.load();
                       while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                       }
                       // The sleep keeps handlers overlapping so the peak can exceed one.
                       std::this_thread::sleep_for(std::chrono::milliseconds(5));
                       --running;
                       CallToolResult r;
                       r.content.push_back(Content::makeText(std::to_string(args.value("n", 0))));
                       return r;
                   });
    std::string input;
    const int n = 60;
    for (int i = 0; i < n; ++i) {
        input += request(i, "tools/call", {{"name", "slow"}, {"arguments", {{"n", i}}}}).dump() + "\n";
    }
    auto lines = serve(server, input);
    ASSERT_EQ(lines.size(), static_cast<size_t>(n));
    auto m = byId(lines);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(m[std::to_string(i)]["result"]["content"][0]["text"], std::to_string(i));
    }
    EXPECT_GT(peak.load(), 1);
    EXPECT_LE(peak.load(), 4);  // the pool size of testOptions()
}

// Counts flushes: every response line is flushed once by the worker that
// wrote it, under the write lock.
class CountingBuf : public std::stringbuf {
public:
    // Incremented by every sync, that is, by every flush of the stream.
    std::atomic<int> syncs{0};

protected:
    int sync() override {
        ++syncs;
        return std::stringbuf::sync();
    }
};

TEST(StdioTest, ReadingDoesNotFlushATiedOutput) {
    // std::cin is tied to std::cout; a flush from the reader thread races with
    // the workers' writes and once printed a response line twice.
    Server server(testOptions());
    CountingBuf buf;
    std::ostream out(&buf);
    std::string input;
    for (int i = 1; i <= 20; ++i) input += request(i, "ping").dump() + "\n";
    std::istringstream in(input);
    // With the tie in place, each read would flush the output. serveStdio must avoid that while
    // reading and restore the tie afterward.
    in.tie(&out);
    ASSERT_TRUE(serveStdio(server, in, out).ok());
    EXPECT_EQ(in.tie(), &out);  // given back as it was
    std::istringstream reread(buf.str());
    std::string line;
    int lines = 0;
    while (std::getline(reread, line)) ++lines;
    EXPECT_EQ(lines, 20);
    // Twenty pings give twenty lines and exactly twenty flushes, so reading added none.
    EXPECT_EQ(buf.syncs.load(), 20);
}

TEST(StdioTest, CancellationReachesRunningRequest) {
    Server server(testOptions());
    server.addTool(Tool{"wait", "", "", Json{{"type", "object"}}, std::nullopt},
                   [](const RequestContext& ctx, const Json&) -> base::Result<CallToolResult> {
                       for (int i = 0; i < 5000 && !ctx.cancelled(); ++i) {
                           std::this_thread::sleep_for(std::chrono::milliseconds(1));
                       }
                       CallToolResult r;
                       r.content.push_back(Content::makeText(ctx.cancelled() ? "cancelled" : "finished"));
                       return r;
                   });
    // Both cancels come after both calls, and the reason member is optional, as the second cancel
    // shows.
    std::string input =
        request(1, "tools/call", {{"name", "wait"}}).dump() + "\n" +
        request(2, "tools/call", {{"name", "wait"}}).dump() + "\n" +
        Json{{"jsonrpc", "2.0"},
             {"method", "notifications/cancelled"},
             {"params", {{"requestId", 1}, {"reason", "user"}}}}
            .dump() +
        "\n" +
        Json{{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", 2}}}}
            .dump() +
        "\n";
    auto start = std::chrono::steady_clock::now();
    auto m = byId(serve(server, input));
    // Under four seconds means neither handler polled for its full five seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(m["1"]["result"]["content"][0]["text"], "cancelled");
    EXPECT_EQ(m["2"]["result"]["content"][0]["text"], "cancelled");
}

TEST(StdioTest, InitializeThenCallsWithoutWaiting) {
    Server server(testOptions());
    addEchoTool(server);
    // The tools/call follows without waiting for the initialize reply and has no trailing newline,
    // yet both requests must be answered.
    std::string input = request(1, "initialize", {{"protocolVersion", "2025-03-26"}}).dump() + "\n" +
                        R"({"jsonrpc":"2.0","method":"notifications/initialized"})" + "\n" +
                        request(2, "tools/call", {{"name", "echo"}, {"arguments", {{"data", "hi"}}}}).dump();
    auto m = byId(serve(server, input));
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m["1"]["result"]["protocolVersion"], "2025-03-26");
    EXPECT_EQ(m["2"]["result"]["structuredContent"]["length"], 2);
}

}  // namespace
}  // namespace mcp
