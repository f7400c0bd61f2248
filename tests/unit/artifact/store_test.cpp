// The client against a real Connect server: the in-memory test store of
// tests/artifact-store, run by node on loopback over h2c.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "artifact/artifact.hpp"
#include "test_store.hpp"

namespace {

using artifact_test::ScopedEnv;
using artifact_test::TestStore;
using nlohmann::json;
using testing::HasSubstr;
using testing::StartsWith;
using namespace std::chrono_literals;

// Uses the default HTTP client, so calls go over real loopback connections to the child store.
std::shared_ptr<const artifact::Client> newClient(const std::string& addr) {
    auto c = artifact::NewClientWithAddr(addr);
    EXPECT_TRUE(c.ok());
    return c.ok() ? *c : nullptr;
}

// The write records of the store, oldest first.
std::vector<json> writes(const TestStore& store) {
    std::vector<json> out;
    // Records that have no "method" key, such as "event" records, count as "" and are skipped.
    for (auto& r : store.records())
        if (r.value("method", "") == "Write") out.push_back(r);
    return out;
}

// Standard base64 with '=' padding, matching how the store's JSON record shows the bytes field
// "content". Each group of three bytes forms 24 bits that are read as four 6-bit indices, starting
// at bit 18.
std::string base64(const std::string& in) {
    static constexpr char abc[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // The condition i + 2 < size admits only complete groups of three. For the 16-byte PNG below,
    // five groups cover 15 bytes and one byte is left over.
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                           (static_cast<unsigned char>(in[i + 1]) << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += abc[(v >> s) & 63];
    }
    // A tail of two bytes gives three characters and one '='. A tail of one byte gives two
    // characters and "==". For the 16-byte PNG that means 20 + 4 = 24 characters.
    if (i < in.size()) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += i + 1 < in.size() ? abc[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

TEST(ArtifactStore, SaveCarriesTheFieldsAndReturnsTheStoresId) {
    TestStore store("normal");
    ASSERT_TRUE(store.ready());
    ScopedEnv src("ARTIFACT_SOURCE", "barcode-mcp");
    ScopedEnv user("ARTIFACT_USER_ID", "u-7");
    // Both token variables are unset, so the record must show no authorization header.
    ScopedEnv grpc("ARTIFACT_GRPC_TOKEN", nullptr);
    ScopedEnv plain("ARTIFACT_TOKEN", nullptr);
    auto client = newClient(store.hostPort());

    // The length 16 is given explicitly because the bytes contain NULs.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    auto saved = client->Write(
        {}, "barcode_pdf417.png", png,
        {artifact::WithMimeType("image/png"), artifact::WithDescription("Generated pdf417 barcode")});
    ASSERT_TRUE(saved.ok()) << saved.error().message;

    const auto recs = writes(store);
    ASSERT_EQ(recs.size(), 1u);
    json r = recs[0];
    EXPECT_EQ(r["path"], "/artifact.v1.ArtifactService/Write");
    EXPECT_EQ(r["headers"]["content-type"], "application/proto");
    EXPECT_EQ(r["headers"]["connect-protocol-version"], "1");
    EXPECT_TRUE(r["headers"]["connect-timeout-ms"].is_null());
    EXPECT_TRUE(r["headers"]["authorization"].is_null());
    // The store records every WriteRequest field, including the defaults that are never sent on
    // the wire. Content appears in base64.
    EXPECT_EQ(r["request"], json({{"filename", "barcode_pdf417.png"},
                                  {"content", base64(png)},
                                  {"mime_type", "image/png"},
                                  {"expires_hours", 0},
                                  {"source", "barcode-mcp"},
                                  {"metadata", json::object()},
                                  {"user_id", "u-7"},
                                  {"description", "Generated pdf417 barcode"},
                                  {"virtual_path", ""}}));
    EXPECT_FALSE(saved->id().empty());
    // The id is checked against the store's own record of its response, which shows that the
    // client passes on the store's id.
    EXPECT_EQ(saved->id(), r["response"]["id"]);
    EXPECT_EQ(saved->filename(), "barcode_pdf417.png");

    // The store has it.
    artifact::v1::ReadRequest read;
    read.set_id(saved->id());
    // A Read through the same client returns the exact bytes and mime type that were written.
    auto back = client->Read({}, read);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(back->content(), png);
    EXPECT_EQ(back->mime_type(), "image/png");

    // Source and user follow the environment at each call.
    {
        ScopedEnv src2("ARTIFACT_SOURCE", "second");
        ScopedEnv user2("ARTIFACT_USER_ID", nullptr);
        ASSERT_TRUE(client->Write({}, "b.svg", "<svg/>").ok());
    }
    auto recs2 = writes(store);
    ASSERT_EQ(recs2.size(), 2u);
    EXPECT_EQ(recs2[1]["request"]["source"], "second");
    EXPECT_EQ(recs2[1]["request"]["user_id"], "");
    // Unset ARTIFACT_USER_ID is sent as "", and a call without a mime type option sends an empty
    // mime_type.
    EXPECT_EQ(recs2[1]["request"]["mime_type"], "");
    // One client, one connection kept open between the calls.
    EXPECT_EQ(recs2[0]["peer_port"], recs2[1]["peer_port"]);
}

// The table's authorization column is JSON, so nullptr means the header is absent from the record.
TEST(ArtifactStore, TokensAddressesAndDeadlines) {
    TestStore store("normal");
    ASSERT_TRUE(store.ready());
    struct Case {
        const char* grpc;
        const char* plain;
        json authorization;
    } tokens[] = {
        {"grpc-token", "plain-token", "Bearer grpc-token"},
        {nullptr, "plain-token", "Bearer plain-token"},
        {"", "plain-token", "Bearer plain-token"},
        {nullptr, nullptr, nullptr},
    };
    for (const auto& c : tokens) {
        // The lambda limits both variables to client creation. They are restored before Write
        // runs, so the header shows the token captured at construction.
        auto client = [&] {
            ScopedEnv g("ARTIFACT_GRPC_TOKEN", c.grpc);
            ScopedEnv p("ARTIFACT_TOKEN", c.plain);
            return newClient(store.hostPort());
        }();
        ASSERT_TRUE(client->Write({}, "t.svg", "x").ok());
        EXPECT_EQ(writes(store).back()["headers"]["authorization"], c.authorization)
            << c.authorization.dump();
    }

    // From here on no token is set, so the address and deadline checks run without authorization.
    ScopedEnv g("ARTIFACT_GRPC_TOKEN", nullptr);
    ScopedEnv p("ARTIFACT_TOKEN", nullptr);
    const std::string port = std::to_string(store.port());
    // The trailing slash and the doubled slash after an explicit scheme both reach the same
    // service path on the store.
    for (const std::string& addr :
         {"127.0.0.1:" + port + "/", "http://127.0.0.1:" + port, "http://127.0.0.1:" + port + "//"}) {
        auto saved = newClient(addr)->Write({}, "slash.svg", "x");
        ASSERT_TRUE(saved.ok()) << addr << ": " << saved.error().message;
        EXPECT_EQ(writes(store).back()["path"], "/artifact.v1.ArtifactService/Write") << addr;
    }

    auto client = newClient(store.hostPort());
    // With a 20 s deadline, the store's record must show a timeout above 10000 ms, which leaves
    // slack for slow runs while staying near 20000.
    ASSERT_TRUE(client->Write({std::chrono::steady_clock::now() + 20s, nullptr}, "d.svg", "x").ok());
    const std::string timeout = writes(store).back()["headers"]["connect-timeout-ms"];
    EXPECT_GT(std::stoll(timeout), 10000);
    EXPECT_LE(std::stoll(timeout), 20000);
}

// Eight threads each make five writes, 40 calls in total through one shared client. Each thread
// appends only to its own ids[t], so the vectors need no lock. Content lengths run from 1000 to
// 5000 bytes.
TEST(ArtifactStore, ConcurrentWritesShareOneClient) {
    TestStore store("normal");
    ASSERT_TRUE(store.ready());
    auto client = newClient(store.hostPort());
    constexpr int kThreads = 8, kEach = 5;
    std::vector<std::vector<std::string>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                auto r = client->Write({}, "c" + std::to_string(t) + "_" + std::to_string(i) + ".svg",
                                       std::string(1000 * (i + 1), 'a' + t));
                // A failure is kept as text starting with "error:", so the checks after the join
                // report its message.
                ids[t].push_back(r.ok() ? r->id() : "error: " + r.error().message);
            }
        });
    for (auto& th : threads) th.join();
    std::set<std::string> distinct;
    for (const auto& v : ids)
        for (const auto& id : v) {
            EXPECT_THAT(id, testing::Not(StartsWith("error:")));
            distinct.insert(id);
        }
    // All 40 ids must be distinct, and the store must have recorded exactly 40 writes.
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(writes(store).size(), static_cast<size_t>(kThreads * kEach));
}

TEST(ArtifactStore, StoreRestartedBetweenCalls) {
    auto first = std::make_unique<TestStore>("normal");
    ASSERT_TRUE(first->ready());
    // The port is kept so the second store can listen on the same one.
    const int port = first->port();
    auto client = newClient(first->hostPort());
    ASSERT_TRUE(client->Write({}, "one.svg", "x").ok());

    // The open connection dies with the store; the next call opens a new one.
    first.reset();
    // The first store's process has ended, so this call must fail with unavailable.
    auto down = client->Write({}, "two.svg", "x");
    ASSERT_FALSE(down.ok());
    EXPECT_THAT(down.error().message, StartsWith("unavailable: "));

    // This is a new process with a fresh records file, which is why exactly one write is expected
    // there.
    TestStore second("normal", {"--port", std::to_string(port)});
    ASSERT_TRUE(second.ready());
    // The same client object succeeds again without being rebuilt.
    auto again = client->Write({}, "three.svg", "x");
    ASSERT_TRUE(again.ok()) << again.error().message;
    ASSERT_EQ(writes(second).size(), 1u);
    EXPECT_EQ(writes(second)[0]["request"]["filename"], "three.svg");
}

TEST(ArtifactStore, StoreAnsweringAnError) {
    // The store's error contains the token, and the client must replace it with "[redacted]". No
    // code is passed, and permission_denied is expected back.
    TestStore store("error", {"--error-message", "token s3cr3t rejected for this source"});
    ASSERT_TRUE(store.ready());
    ScopedEnv g("ARTIFACT_GRPC_TOKEN", "s3cr3t");
    auto r = newClient(store.hostPort())->Write({}, "e.svg", "x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "permission_denied: token [redacted] rejected for this source");

    TestStore quota("error", {"--error-code", "resource_exhausted", "--error-message", "quota exceeded"});
    ASSERT_TRUE(quota.ready());
    // The explicit scheme and trailing slash in this address are accepted here too.
    auto q = newClient("http://" + quota.hostPort() + "/")->Write({}, "e.svg", "x");
    ASSERT_FALSE(q.ok());
    EXPECT_EQ(q.error().message, "resource_exhausted: quota exceeded");
}

TEST(ArtifactStore, StoreThatNeverAnswers) {
    TestStore store("hang");
    ASSERT_TRUE(store.ready());
    auto client = newClient(store.hostPort());

    // Cancelled from another thread while waiting: ends promptly, and the
    // store sees the call abandoned.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    // Sets the flag 300 ms in, while Write is waiting on a store that never answers.
    std::thread canceller([flag] {
        std::this_thread::sleep_for(300ms);
        flag->store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    auto r = client->Write({std::nullopt, flag}, "hang.svg", "x");
    const auto took = std::chrono::steady_clock::now() - start;
    canceller.join();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "canceled: context canceled");
    // The call must end within 1.5 s of its start, even though no answer ever arrives.
    EXPECT_LT(took, 1500ms);
    // The abort record may be written after Write has returned, so the file is polled for up to
    // five seconds.
    EXPECT_TRUE(store.waitForRecord([](const json& rec) { return rec.value("event", "") == "aborted"; }))
        << "the stream was not reset; records: " << json(store.records()).dump();

    // A deadline ends the call with deadline_exceeded (from the client's own
    // timer or from the store, which was told the timeout).
    const auto start2 = std::chrono::steady_clock::now();
    // A 400 ms deadline must end the call in under 2 s.
    auto d = client->Write({std::chrono::steady_clock::now() + 400ms, nullptr}, "hang.svg", "x");
    ASSERT_FALSE(d.ok());
    EXPECT_THAT(d.error().message, StartsWith("deadline_exceeded"));
    EXPECT_LT(std::chrono::steady_clock::now() - start2, 2s);
}

TEST(ArtifactStore, StoreDown) {
    // A port that nobody listens on.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 lets the kernel pick a free loopback port, and getsockname reads which
    // one. Closing the socket without listen leaves a port that nothing is listening on.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
    ::close(s);
    const std::string port = std::to_string(ntohs(a.sin_port));

    // Both plain and https addresses must fail as unavailable, with the port number in the
    // message.
    for (const std::string& addr : {"127.0.0.1:" + port, "https://127.0.0.1:" + port}) {
        auto r = newClient(addr)->Write({}, "down.svg", "x");
        ASSERT_FALSE(r.ok()) << addr;
        EXPECT_THAT(r.error().message, StartsWith("unavailable: ")) << addr;
        EXPECT_THAT(r.error().message, HasSubstr(port)) << addr;
    }

    // TLS towards a plain HTTP/2 server fails in the handshake.
    TestStore store("normal");
    ASSERT_TRUE(store.ready());
    // An https client against the store's plain HTTP/2 listener. No write record may appear,
    // because no request ever reaches the store.
    auto tls = newClient("https://" + store.hostPort())->Write({}, "tls.svg", "x");
    ASSERT_FALSE(tls.ok());
    EXPECT_THAT(tls.error().message, StartsWith("unavailable: "));
    EXPECT_TRUE(writes(store).empty());
}

}  // namespace
