// The client without a network: addresses, token selection, the request it
// builds and how it reads answers, through a fake HTTP client.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "artifact/artifact.hpp"
#include "artifact/detail.hpp"
#include "test_store.hpp"

namespace {

using artifact_test::ScopedEnv;
using testing::HasSubstr;
using testing::Not;

// Records the requests and answers each with a fixed response or error.
class FakeHttp : public artifact::HttpClient {
public:
    // Each request is appended under the mutex before the answer is chosen, so a call that ends in
    // an injected error still appears in `requests`. When `error` is set it takes precedence over
    // `response`.
    base::Result<artifact::HttpResponse, artifact::RpcError> post(
        const artifact::CallContext&, const artifact::HttpRequest& request) override {
        // The lock covers both the request log and the reads of `response` and `error`, so one
        // instance can serve calls made from several threads.
        std::lock_guard lock(mu);
        requests.push_back(request);
        if (error) return base::fail(*error);
        return response;
    }

    // Builds a 200 answer whose body is the serialized message and whose content-type is
    // application/proto, the form the success cases below expect from the store.
    static artifact::HttpResponse ok(const google::protobuf::MessageLite& m) {
        return {200, {{"content-type", "application/proto"}}, m.SerializeAsString()};
    }

    std::mutex mu;
    // Grows by one entry per post and is never cleared, so tests read it by call order:
    // `requests[0]` is the first call made through the client.
    std::vector<artifact::HttpRequest> requests;
    artifact::HttpResponse response;
    std::optional<artifact::RpcError> error;
};

// Looks the name up with the library's own header search. The tests ask for "Authorization",
// "authorization" and "Connect-Timeout-Ms" and expect a match each time. A missing header comes
// back as the marker "<absent>", so expectations can compare against a plain string.
std::string header(const artifact::HttpRequest& r, const std::string& name) {
    const std::string* v = artifact::detail::findHeader(r.headers, name);
    return v ? *v : "<absent>";
}

// Passes the recording client in through WithHTTPClient. The default address "store:7000" is never
// dialled. If construction fails, a non-fatal failure is recorded and nullptr is returned.
std::shared_ptr<const artifact::Client> clientWith(const std::shared_ptr<FakeHttp>& fake,
                                                   const std::string& addr = "store:7000") {
    auto c = artifact::NewClientWithAddr(addr, {artifact::WithHTTPClient(fake)});
    EXPECT_TRUE(c.ok());
    return c.ok() ? *c : nullptr;
}

TEST(ArtifactAddress, BaseAndEndpoints) {
    struct Case {
        const char* addr;
        const char* base;
    } cases[] = {
        {"localhost:9090", "http://localhost:9090"},
        {"localhost:9090/", "http://localhost:9090"},
        {"localhost:9090///", "http://localhost:9090"},
        {"http://10.0.0.1:80", "http://10.0.0.1:80"},
        {"https://store.example.com/", "https://store.example.com"},
        {"https://store.example.com/api/", "https://store.example.com/api"},
        {"", "http:"},  // accepted; fails on the first call
    };
    for (const auto& c : cases) EXPECT_EQ(artifact::detail::baseAddress(c.addr), c.base) << c.addr;

    auto fake = std::make_shared<FakeHttp>();
    // All three spellings, including a doubled slash after the port, give the same endpoint: the
    // base, then "/artifact.v1.ArtifactService/", then the method name.
    for (const char* addr : {"127.0.0.1:5000", "127.0.0.1:5000/", "http://127.0.0.1:5000//"}) {
        auto client = clientWith(fake, addr);
        EXPECT_EQ(client->endpoint("Write"), "http://127.0.0.1:5000/artifact.v1.ArtifactService/Write")
            << addr;
        EXPECT_EQ(client->endpoint("Find"), "http://127.0.0.1:5000/artifact.v1.ArtifactService/Find") << addr;
    }
    EXPECT_TRUE(fake->requests.empty()) << "creating a client sends nothing";
}

// ARTIFACT_GRPC_TOKEN wins when it is set and non-empty. An empty value counts as unset and falls
// back to ARTIFACT_TOKEN. When both are missing or empty, the token is "".
TEST(ArtifactToken, GrpcTokenWinsThenFallback) {
    struct Case {
        const char* grpc;
        const char* plain;
        const char* token;
    } cases[] = {
        {"grpc-secret", "plain-secret", "grpc-secret"},
        {nullptr, "plain-secret", "plain-secret"},
        {"", "plain-secret", "plain-secret"},
        {"grpc-secret", nullptr, "grpc-secret"},
        {nullptr, nullptr, ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // Both guards end with the loop iteration, so each case starts from the environment the
        // test process had.
        ScopedEnv g("ARTIFACT_GRPC_TOKEN", c.grpc);
        ScopedEnv p("ARTIFACT_TOKEN", c.plain);
        EXPECT_EQ(artifact::detail::tokenFromEnvironment(), c.token)
            << (c.grpc ? c.grpc : "<unset>") << " / " << (c.plain ? c.plain : "<unset>");

        // The token is read when the client is made, not at each call.
        auto fake = std::make_shared<FakeHttp>();
        fake->response = FakeHttp::ok(artifact::WriteResponse());
        auto client = clientWith(fake);
        // The variable is changed after the client exists but before Write runs. The expected
        // header is still built from c.token.
        ScopedEnv later("ARTIFACT_GRPC_TOKEN", "changed-later");
        ASSERT_TRUE(client->Write({}, "f", "x").ok());
        // An empty token produces no Authorization header at all, not a bare "Bearer ".
        EXPECT_EQ(header(fake->requests.at(0), "Authorization"),
                  *c.token ? std::string("Bearer ") + c.token : "<absent>");
    }
}

TEST(ArtifactWrite, RequestOnTheWire) {
    ScopedEnv src("ARTIFACT_SOURCE", "barcode-server");
    ScopedEnv user("ARTIFACT_USER_ID", "user-42");
    ScopedEnv tok("ARTIFACT_GRPC_TOKEN", "tok");
    auto fake = std::make_shared<FakeHttp>();
    artifact::WriteResponse answer;
    answer.set_id("a-1");
    answer.set_uri("artifact://a-1");
    fake->response = FakeHttp::ok(answer);
    auto client = clientWith(fake, "store:7000/");

    // The content contains a NUL and a 0xff byte, so its length (5 + 1 + 1 + 6 = 13) is given
    // explicitly. The body comparison below then shows that the bytes are not cut at the NUL.
    const std::string content("<svg>\0\xff</svg>", 13);
    auto saved = client->Write(
        {}, "barcode_qr.svg", content,
        {artifact::WithMimeType("image/svg+xml"), artifact::WithDescription("Generated qr barcode")});
    ASSERT_TRUE(saved.ok()) << saved.error().message;
    EXPECT_EQ(saved->id(), "a-1");
    EXPECT_EQ(saved->uri(), "artifact://a-1");

    ASSERT_EQ(fake->requests.size(), 1u);
    const auto& req = fake->requests[0];
    // The trailing slash in "store:7000/" does not produce a double slash before the service path.
    EXPECT_EQ(req.url, "http://store:7000/artifact.v1.ArtifactService/Write");
    EXPECT_EQ(header(req, "content-type"), "application/proto");
    EXPECT_EQ(header(req, "connect-protocol-version"), "1");
    EXPECT_EQ(header(req, "authorization"), "Bearer tok");
    // An empty CallContext has no deadline, so no timeout header is sent.
    EXPECT_EQ(header(req, "connect-timeout-ms"), "<absent>");

    // Exactly these fields, in field-number order, nothing else.
    artifact::WriteRequest expected;
    expected.set_filename("barcode_qr.svg");
    expected.set_content(content);
    expected.set_mime_type("image/svg+xml");
    expected.set_source("barcode-server");
    expected.set_user_id("user-42");
    expected.set_description("Generated qr barcode");
    // The comparison is byte for byte, so any extra field the client wrote, even one left at its
    // default value, would show up as extra bytes.
    EXPECT_EQ(req.body, expected.SerializeAsString());
    artifact::WriteRequest sent;
    ASSERT_TRUE(sent.ParseFromString(req.body));
    // Parsing the body back confirms that the fields the client does not fill stay at their
    // defaults.
    EXPECT_EQ(sent.expires_hours(), 0);
    EXPECT_TRUE(sent.metadata().empty());
    EXPECT_TRUE(sent.virtual_path().empty());

    // Source and user follow the environment at call time; unset means empty.
    {
        ScopedEnv src2("ARTIFACT_SOURCE", "other-source");
        ScopedEnv user2("ARTIFACT_USER_ID", nullptr);
        // src2 and user2 go out of scope right after this call, so the outer values are back for
        // whatever follows.
        ASSERT_TRUE(client->Write({}, "b.png", "png").ok());
    }
    ASSERT_TRUE(sent.ParseFromString(fake->requests.at(1).body));
    EXPECT_EQ(sent.source(), "other-source");
    EXPECT_EQ(sent.user_id(), "");
    // Without a WithMimeType option the mime type is sent empty rather than guessed from the
    // ".png" name.
    EXPECT_EQ(sent.mime_type(), "");
}

TEST(ArtifactWrite, DeadlineAndCancellationBeforeSending) {
    auto fake = std::make_shared<FakeHttp>();
    fake->response = FakeHttp::ok(artifact::WriteResponse());
    auto client = clientWith(fake);

    artifact::CallContext withDeadline{std::chrono::steady_clock::now() + std::chrono::seconds(30), nullptr};
    ASSERT_TRUE(client->Write(withDeadline, "f", "x").ok());
    // The header carries the time left, in whole milliseconds. Some time passes between building
    // the context and sending, so any value in (25000, 30000] is accepted.
    const long long ms = std::stoll(header(fake->requests.at(0), "Connect-Timeout-Ms"));
    EXPECT_GT(ms, 25000);
    EXPECT_LE(ms, 30000);

    // The flag is already true when Write starts, so the call fails without reaching post.
    auto flag = std::make_shared<std::atomic<bool>>(true);
    auto cancelled = client->Write({std::nullopt, flag}, "f", "x");
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error().message, "canceled: context canceled");

    // The deadline lies 1 ms in the past, so the call is over before anything is sent.
    auto late =
        client->Write({std::chrono::steady_clock::now() - std::chrono::milliseconds(1), nullptr}, "f", "x");
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error().message, "deadline_exceeded: context deadline exceeded");
    EXPECT_EQ(fake->requests.size(), 1u) << "nothing is sent for a call that is already over";

    using std::chrono::milliseconds;
    // The value is in whole milliseconds, and 300 µs rounds up to 1, not down to 0. Two hundred
    // years is clamped to ten 9s, the largest value that fits in ten digits.
    EXPECT_EQ(artifact::detail::timeoutHeaderValue(milliseconds(1500)), "1500");
    EXPECT_EQ(artifact::detail::timeoutHeaderValue(std::chrono::microseconds(300)), "1");
    EXPECT_EQ(artifact::detail::timeoutHeaderValue(std::chrono::hours(24 * 365 * 200)), "9999999999");
}

// A JSON body gives "code: message". A code with no message gives the code alone, and a message
// with no code takes its code from the status (401 gives unauthenticated). A body that is not an
// object with a known string code falls back to "HTTP status N", with the code taken from the
// status: 404 unimplemented, 429/502/503 unavailable, 400 internal, 418 unknown. The "details"
// array is left out of the text.
TEST(ArtifactErrors, ErrorBodies) {
    struct Case {
        int status;
        std::string body;
        std::string text;
    } cases[] = {
        {403, R"({"code":"permission_denied","message":"quota exceeded"})",
         "permission_denied: quota exceeded"},
        {500, R"({"code":"internal","message":"disk full","details":[{"type":"x","value":"AA"}]})",
         "internal: disk full"},
        {400, R"({"code":"invalid_argument"})", "invalid_argument"},
        {401, R"({"message":"who are you"})", "unauthenticated: who are you"},
        {404, "", "unimplemented: HTTP status 404"},
        {503, "<html>Service Unavailable</html>", "unavailable: HTTP status 503"},
        {502, R"({"code":"no_such_code"})", "unavailable: HTTP status 502"},
        {429, "[]", "unavailable: HTTP status 429"},
        {400, "{", "internal: HTTP status 400"},
        {418, R"({"code":42})", "unknown: HTTP status 418"},
    };
    auto fake = std::make_shared<FakeHttp>();
    auto client = clientWith(fake);
    for (const auto& c : cases) {
        // The answer is swapped on each iteration while the same client is reused, so no case
        // depends on a fresh client.
        fake->response = {c.status, {{"content-type", "application/json"}}, c.body};
        auto r = client->Write({}, "f", "x");
        ASSERT_FALSE(r.ok()) << c.body;
        EXPECT_EQ(r.error().message, c.text) << c.status << " " << c.body;
    }
}

TEST(ArtifactErrors, BadSuccessesAndTransportFailures) {
    ScopedEnv tok("ARTIFACT_GRPC_TOKEN", "s3cr3t-token");
    auto fake = std::make_shared<FakeHttp>();
    auto client = clientWith(fake);
    // A 200 answer succeeds only when its content-type is application/proto, it has no unknown
    // content-encoding, and its body parses as WriteResponse. Each case below breaks one of these
    // and gets an internal error naming the cause. The last case shows the token being replaced
    // inside a store message.
    struct Case {
        artifact::HttpResponse response;
        std::string text;
    } cases[] = {
        {{200, {{"content-type", "application/json"}}, "{}"},
         R"(internal: invalid content-type: "application/json"; expecting "application/proto")"},
        {{200, {}, ""}, R"(internal: invalid content-type: ""; expecting "application/proto")"},
        {{200, {{"content-type", "application/proto"}, {"content-encoding", "br"}}, ""},
         R"(internal: unknown compression "br")"},
        {{200, {{"content-type", "application/proto"}}, "\xff\xff"},
         "internal: unmarshal into artifact.v1.WriteResponse: invalid wire data"},
        // The token never shows, even when the store repeats it.
        {{401, {}, R"({"code":"unauthenticated","message":"token s3cr3t-token expired"})"},
         "unauthenticated: token [redacted] expired"},
    };
    for (const auto& c : cases) {
        fake->response = c.response;
        auto r = client->Write({}, "f", "x");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, c.text);
    }
    // A header name spelled in mixed case is still found, and parameters after ';' in the
    // content-type are not compared. An empty body parses as a message with every field at its
    // default.
    fake->response = {200, {{"Content-Type", "application/proto; charset=binary"}}, ""};
    EXPECT_TRUE(client->Write({}, "f", "x").ok()) << "an empty body is an empty message";

    // A transport error from post reaches the caller as its code and message joined by ": ".
    fake->error =
        artifact::RpcError{"unavailable", "Failed to connect to store port 7000: Connection refused"};
    auto down = client->Write({}, "f", "x");
    ASSERT_FALSE(down.ok());
    EXPECT_EQ(down.error().message, "unavailable: Failed to connect to store port 7000: Connection refused");
    // The token's text does not appear in a transport error either.
    EXPECT_THAT(down.error().message, Not(HasSubstr("s3cr3t")));
}

}  // namespace
