/*
 * Drives Server::handle with JSON-RPC messages and checks the exact JSON replies for version
 * negotiation, discovery, malformed messages, tools, prompts, resources, custom methods, handler
 * exceptions and cancellation. The ServerTest fixture builds one server with the echo tool, a
 * greet prompt and one resource, plus one Session that its helpers share. Tests that need a fresh
 * session or a different configuration build their own. handle returns an empty optional for
 * anything that gets no reply, and the helpers count that as a failure.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "mcp/mcp.hpp"
#include "test_support.hpp"

namespace mcp {
namespace {

using mcp::testing::addEchoTool;
using mcp::testing::request;
using mcp::testing::testOptions;

class ServerTest : public ::testing::Test {
protected:
    ServerTest() : server(testOptions()) {
        addEchoTool(server);
        server.addPrompt(
            Prompt{"greet", "Greeting", "Says hello", {{"who", "whom to greet", true}}},
            [](const RequestContext&,
               const std::map<std::string, std::string>& args) -> base::Result<GetPromptResult, RpcError> {
                // A missing who is refused with InvalidParams, and the Prompts test expects this
                // message unchanged.
                auto it = args.find("who");
                if (it == args.end()) {
                    return base::fail(RpcError{errc::InvalidParams, "missing required argument: who", {}});
                }
                return GetPromptResult{"A greeting", {{"user", Content::makeText("Hello " + it->second)}}};
            });
        server.addResource(
            Resource{"skill://a/SKILL.md", "a", "", "Skill A", "text/markdown"},
            [](const RequestContext&,
               const std::string& uri) -> base::Result<std::vector<ResourceContents>, RpcError> {
                // This reader would answer any uri. So the not-found error for an unregistered uri
                // in the Resources test shows that the server matches uris before calling it.
                return std::vector<ResourceContents>{{uri, "text/markdown", "# A", std::nullopt}};
            });
    }

    // Only requests may be passed here. A missing reply records a failure and yields a null Json,
    // so the later checks fail softly.
    Json call(const Json& message) {
        auto r = server.handle(message, session);
        EXPECT_TRUE(r.has_value()) << message.dump();
        return r.value_or(Json());
    }
    Json result(const Json& message) {
        Json r = call(message);
        EXPECT_TRUE(r.contains("result")) << r.dump();
        return r["result"];
    }
    Json error(const Json& message) {
        Json r = call(message);
        EXPECT_TRUE(r.contains("error")) << r.dump();
        return r["error"];
    }
    // A null argument leaves out the arguments member entirely, which is how the tests exercise
    // absent arguments.
    Json callTool(const Json& arguments) {
        Json params = {{"name", "echo"}};
        if (!arguments.is_null()) params["arguments"] = arguments;
        return result(request(7, "tools/call", params));
    }

    Server server;
    Session session;
};

TEST_F(ServerTest, InitializeNegotiatesVersion) {
    struct Case {
        std::string requested, answered;
    };
    // Each known version is echoed back. An older unknown version, or a newer one (even the one
    // server/discover lists), is answered with the newest version initialize offers, and the
    // session records the answer.
    for (const Case& c : {Case{"2024-11-05", "2024-11-05"}, Case{"2025-03-26", "2025-03-26"},
                          Case{"2025-06-18", "2025-06-18"}, Case{"2025-11-25", "2025-11-25"},
                          Case{"1999-01-01", "2025-11-25"}, Case{"2026-07-28", "2025-11-25"}}) {
        // A fresh Session per case keeps each negotiation from seeing the previous one.
        Session s;
        auto r = server.handle(
            request(1, "initialize", {{"protocolVersion", c.requested}, {"capabilities", Json::object()}}),
            s);
        ASSERT_TRUE(r);
        EXPECT_EQ((*r)["result"]["protocolVersion"], c.answered) << c.requested;
        EXPECT_EQ(s.protocolVersion, c.answered);
    }
    // initialize succeeds without a capabilities member, and the result has exactly these members
    // in this order.
    Json r = result(request(1, "initialize", {{"protocolVersion", "2025-06-18"}}));
    EXPECT_EQ(r.dump(),
              R"({"protocolVersion":"2025-06-18","capabilities":{"tools":{"listChanged":true}},)"
              R"("serverInfo":{"name":"test-server","version":"0.1"},"instructions":"Use the tools."})");
    // The initialized notification gets no reply.
    EXPECT_FALSE(server.handle({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}, session));
}

TEST_F(ServerTest, DiscoverAndModernVersionCheck) {
    // server/discover works without initialize. It lists every supported version, including one
    // that initialize never answers with, and it carries resultType and cache hints.
    Json r = result(request(1, "server/discover"));
    EXPECT_EQ(r.dump(),
              R"({"resultType":"complete","supportedVersions":["2024-11-05","2025-03-26","2025-06-18",)"
              R"("2025-11-25","2026-07-28"],"capabilities":{"tools":{"listChanged":true}},)"
              R"("instructions":"Use the tools.","ttlMs":3600000,"cacheScope":"public",)"
              R"("_meta":{"io.modelcontextprotocol/serverInfo":{"name":"test-server","version":"0.1"}}})");

    // Putting a version in _meta opts a request into the newer style. An unsupported version is
    // refused with -32022, and data names the requested version and all five supported ones.
    Json meta = {{"io.modelcontextprotocol/protocolVersion", "2030-01-01"},
                 {"io.modelcontextprotocol/clientCapabilities", Json::object()}};
    Json e = error(request(2, "tools/list", {{"_meta", meta}}));
    EXPECT_EQ(e["code"], -32022);
    EXPECT_EQ(e["data"]["requested"], "2030-01-01");
    EXPECT_EQ(e["data"]["supported"].size(), 5u);

    // With a supported version in _meta, results gain resultType complete, even ping's otherwise
    // empty result.
    meta["io.modelcontextprotocol/protocolVersion"] = "2026-07-28";
    Json list = result(request(3, "tools/list", {{"_meta", meta}}));
    EXPECT_EQ(list["resultType"], "complete");
    Json ping = result(request(4, "ping", {{"_meta", meta}}));
    EXPECT_EQ(ping, Json({{"resultType", "complete"}}));
    EXPECT_EQ(result(request(5, "ping")), Json::object());
}

TEST_F(ServerTest, InvalidMessages) {
    struct Case {
        Json message;
        int code;
        Json id;
    };
    // These are the JSON-RPC 2.0 codes: -32600 invalid request, -32601 unknown method, -32602
    // invalid params. The id is echoed only when it is a number or string, so an object or boolean
    // id is answered with null.
    const Case cases[] = {
        {Json::array({1, 2}), -32600, nullptr},
        {Json("text"), -32600, nullptr},
        {{{"jsonrpc", "1.0"}, {"id", 3}, {"method", "ping"}}, -32600, 3},
        {{{"id", 3}, {"method", "ping"}}, -32600, 3},
        {{{"jsonrpc", "2.0"}, {"id", 3}, {"method", 12}}, -32600, 3},
        {{{"jsonrpc", "2.0"}, {"id", Json::object()}, {"method", "ping"}}, -32600, nullptr},
        {{{"jsonrpc", "2.0"}, {"id", true}, {"method", "ping"}}, -32600, nullptr},
        {{{"jsonrpc", "2.0"}, {"id", 3}}, -32600, 3},
        {{{"jsonrpc", "2.0"}, {"id", "x"}, {"method", "no/such"}}, -32601, "x"},
        {{{"jsonrpc", "2.0"}, {"id", 3}, {"method", "tools/list"}, {"params", Json::array()}}, -32602, 3},
    };
    for (const Case& c : cases) {
        Json r = call(c.message);
        EXPECT_EQ(r["error"]["code"], c.code) << c.message.dump();
        EXPECT_EQ(r["id"], c.id) << c.message.dump();
        EXPECT_EQ(r["jsonrpc"], "2.0");
    }
    // Responses and notifications get no answer, known or not.
    EXPECT_FALSE(server.handle({{"jsonrpc", "2.0"}, {"id", 9}, {"result", Json::object()}}, session));
    EXPECT_FALSE(server.handle({{"jsonrpc", "2.0"}, {"method", "notifications/whatever"}}, session));
    // Without an id, even a known method counts as a notification and gets no reply.
    EXPECT_FALSE(server.handle({{"jsonrpc", "2.0"}, {"method", "tools/list"}}, session));
}

TEST_F(ServerTest, ToolsListShape) {
    Json r = result(request(1, "tools/list"));
    ASSERT_EQ(r["tools"].size(), 1u);
    Json t = r["tools"][0];
    std::vector<std::string> keys;
    // The keys are collected in iteration order, so ElementsAre pins the member order of a tool
    // entry.
    for (auto it = t.begin(); it != t.end(); ++it) keys.push_back(it.key());
    EXPECT_THAT(keys, ::testing::ElementsAre("name", "title", "description", "inputSchema", "outputSchema"));
    EXPECT_EQ(t["inputSchema"], testing::sizeToolSchema());
    EXPECT_EQ(r["ttlMs"], 3600000);
    EXPECT_EQ(r["cacheScope"], "public");
    // A request without _meta gets no resultType.
    EXPECT_FALSE(r.contains("resultType"));

    // Without a hook: no ttlMs, scope public; a hook may choose the scope.
    ServerOptions o = testOptions();
    // Without a hook the plain server still writes cacheScope public but no ttlMs. So the ttlMs
    // seen in the other tests depends on the hook in testOptions.
    o.cacheHook = nullptr;
    Server plain(o);
    Session s;
    Json p = (*plain.handle(request(1, "tools/list"), s))["result"];
    EXPECT_EQ(p.dump(), R"({"tools":[],"cacheScope":"public"})");
    // This hook sets only the scope, so the templates list gets private scope and no ttlMs.
    o.cacheHook = [](const std::string& method, CacheHints& h) {
        if (method == "resources/templates/list") h.scope = "private";
    };
    Server scoped(o);
    Json t2 = (*scoped.handle(request(1, "resources/templates/list"), s))["result"];
    EXPECT_EQ(t2.dump(), R"({"resourceTemplates":[],"cacheScope":"private"})");
}

TEST_F(ServerTest, ToolCallFillsDefaultsAndValidatesOutput) {
    // Only data is given, and the dump shows format and quiet_zone filled from the input schema's
    // defaults.
    Json r = callTool({{"data", "abc"}});
    EXPECT_EQ(r.dump(), R"({"content":[{"type":"text","text":"ok"}],"structuredContent":{"echo":)"
                        R"({"data":"abc","format":"svg","quiet_zone":true},"length":3}})");
    // Given values are kept; absent arguments count as an empty object.
    r = callTool({{"data", "x"}, {"format", "png"}, {"quiet_zone", false}});
    EXPECT_EQ(r["structuredContent"]["echo"]["format"], "png");
    EXPECT_EQ(r["structuredContent"]["echo"]["quiet_zone"], false);
    r = callTool(nullptr);
    // An invalid arguments object comes back as a tool result with isError and the message as
    // text, not as a JSON-RPC error.
    EXPECT_EQ(r["isError"], true);
    EXPECT_EQ(r["content"][0]["text"], "validating \"arguments\": missing required property \"data\"");

    // A structured result that breaks the tool's own output schema is the server's fault, so it
    // becomes a -32603 internal error.
    Json e = error(request(3, "tools/call", {{"name", "echo"}, {"arguments", {{"data", "bad-output"}}}}));
    EXPECT_EQ(e["code"], -32603);
    EXPECT_THAT(
        e["message"].get<std::string>(),
        ::testing::HasSubstr("tool \"echo\" returned a structured result that does not match its output "
                             "schema: property \"echo\": \"not an object\" is not an object"));
}

TEST_F(ServerTest, ToolCallErrors) {
    struct Case {
        Json arguments;
        std::string text;
    };
    // Several violations are joined with a semicolon, with the property error before the missing
    // required property. An array fails as a whole before any property is checked. An error the
    // handler itself returns is passed through as the text.
    const Case cases[] = {
        {{{"data", "a"}, {"width", 300.9}},
         "validating \"arguments\": property \"width\": 300.9 is not an integer (got a number)"},
        {{{"data", "a"}, {"width", "300"}},
         "validating \"arguments\": property \"width\": \"300\" is not an integer (got a string)"},
        {{{"data", "a"}, {"format", "gif"}},
         "validating \"arguments\": property \"format\": \"gif\" is not one of \"svg\", \"png\""},
        {{{"data", "a"}, {"width", 5000}},
         "validating \"arguments\": property \"width\": 5000 is greater than the maximum 4096"},
        {{{"format", "gif"}},
         "validating \"arguments\": property \"format\": \"gif\" is not one of \"svg\", \"png\"; "
         "missing required property \"data\""},
        {Json::array({1}), "validating \"arguments\": [1] is not an object (got an array)"},
        {{{"data", "fail"}}, "data \"fail\" is refused — pass anything else"},
    };
    // Every failure has the same shape: isError true, no structuredContent and exactly one text
    // content.
    for (const Case& c : cases) {
        Json r = callTool(c.arguments);
        EXPECT_EQ(r["isError"], true) << c.arguments.dump();
        EXPECT_FALSE(r.contains("structuredContent"));
        ASSERT_EQ(r["content"].size(), 1u);
        EXPECT_EQ(r["content"][0]["type"], "text");
        EXPECT_EQ(r["content"][0]["text"], c.text) << c.arguments.dump();
    }

    // An unknown or missing tool name is an invalid-params error rather than a tool result. The
    // embedded quote is escaped in the message.
    Json e = error(request(3, "tools/call", {{"name", "nope\""}, {"arguments", Json::object()}}));
    EXPECT_EQ(e["code"], -32602);
    EXPECT_EQ(e["message"], "unknown tool \"nope\\\"\"");
    EXPECT_EQ(error(request(4, "tools/call", {{"arguments", Json::object()}}))["code"], -32602);
}

// Schemas are compiled when a tool is first called; one that does not
// compile spoils only that tool, and checkSchemas names it.
TEST_F(ServerTest, SchemaThatDoesNotCompile) {
    EXPECT_TRUE(server.checkSchemas().ok());
    // A type of 7 cannot compile, yet addTool accepts the schema.
    server.addTool(Tool{"broken", "", "", Json{{"type", "object"}, {"properties", {{"a", {{"type", 7}}}}}},
                        std::nullopt},
                   [](const RequestContext&, const Json&) -> base::Result<CallToolResult> {
                       return CallToolResult{};
                   });
    auto status = server.checkSchemas();
    ASSERT_FALSE(status.ok());
    EXPECT_THAT(status.error().message, ::testing::StartsWith("tool \"broken\": input schema: "));
    // Calling the broken tool gives -32603 with the same message checkSchemas gave, and the echo
    // tool keeps working.
    Json e = error(request(5, "tools/call", {{"name", "broken"}, {"arguments", Json::object()}}));
    EXPECT_EQ(e["code"], -32603);
    EXPECT_THAT(e["message"].get<std::string>(), ::testing::StartsWith("tool \"broken\": input schema: "));
    EXPECT_EQ(callTool({{"data", "abc"}})["content"][0]["text"], "ok");
}

// The first calls of a tool may arrive together.
TEST_F(ServerTest, FirstCallsFromSeveralThreads) {
    std::vector<std::thread> threads;
    std::vector<Json> results(8);
    for (size_t i = 0; i < results.size(); ++i) {
        // Each thread has its own Session and writes only its own slot of results, so no lock is
        // needed. join makes those writes visible before the checks run.
        threads.emplace_back([&, i] {
            Session s;
            results[i] = *server.handle(
                request(static_cast<int>(i), "tools/call", {{"name", "echo"}, {"arguments", {{"data", "abc"}}}}), s);
        });
    }
    for (auto& t : threads) t.join();
    for (const Json& r : results) EXPECT_EQ(r["result"]["structuredContent"]["length"], 3) << r.dump();
}

TEST_F(ServerTest, ImageContentAndInvalidUtf8) {
    server.addTool(Tool{"img", "", "image", Json{{"type", "object"}}, std::nullopt},
                   [](const RequestContext&, const Json&) -> base::Result<CallToolResult> {
                       CallToolResult r;
                       // The length constructor keeps the embedded NUL, so all five bytes are
                       // encoded into eight characters with one padding sign.
                       r.content.push_back(Content::makeImage(std::string("\x89PNG\0", 5), "image/png"));
                       r.content.push_back(Content::makeText("bad \xff byte"));
                       return r;
                   });
    Json r = result(request(1, "tools/call", {{"name", "img"}}));
    EXPECT_EQ(r["content"][0].dump(), R"({"type":"image","data":"iVBORwA=","mimeType":"image/png"})");
    // serialize replaces the invalid byte with the three-byte UTF-8 replacement character and
    // keeps the rest of the text.
    EXPECT_EQ(serialize(r["content"][1]), "{\"type\":\"text\",\"text\":\"bad \xEF\xBF\xBD byte\"}");
}

TEST_F(ServerTest, Prompts) {
    Json list = result(request(1, "prompts/list"));
    // Prompt lists carry the same cache hints as tools/list.
    EXPECT_EQ(list.dump(), R"({"prompts":[{"name":"greet","title":"Greeting","description":"Says hello",)"
                           R"("arguments":[{"name":"who","description":"whom to greet","required":true}]}],)"
                           R"("ttlMs":3600000,"cacheScope":"public"})");
    Json r = result(request(2, "prompts/get", {{"name", "greet"}, {"arguments", {{"who", "Ann"}}}}));
    EXPECT_EQ(
        r.dump(),
        R"({"description":"A greeting","messages":[{"role":"user","content":{"type":"text","text":"Hello Ann"}}]})");

    struct Case {
        Json params;
        std::string message;
    };
    // The args map holds only strings, so name and each argument are type-checked before the
    // handler runs. Only the missing who message comes from the handler, and all four cases are
    // -32602.
    const Case cases[] = {
        {{{"name", "nope"}}, "unknown prompt \"nope\""},
        {{{"name", "greet"}}, "missing required argument: who"},
        {{{"name", "greet"}, {"arguments", {{"who", 5}}}}, "prompts/get: argument \"who\" must be a string"},
        {{{"name", 5}}, "prompts/get: \"name\" must be a string"},
    };
    for (const Case& c : cases) {
        Json e = error(request(3, "prompts/get", c.params));
        EXPECT_EQ(e["code"], -32602);
        EXPECT_EQ(e["message"], c.message);
    }
}

TEST_F(ServerTest, Resources) {
    Json list = result(request(1, "resources/list"));
    // The empty field of the Resource is left out of the listing.
    EXPECT_EQ(list.dump(), R"({"resources":[{"uri":"skill://a/SKILL.md","name":"a","description":"Skill A",)"
                           R"("mimeType":"text/markdown"}],"ttlMs":3600000,"cacheScope":"public"})");
    Json r = result(request(2, "resources/read", {{"uri", "skill://a/SKILL.md"}}));
    EXPECT_EQ(r.dump(),
              R"({"contents":[{"uri":"skill://a/SKILL.md","mimeType":"text/markdown","text":"# A"}],)"
              R"("ttlMs":3600000,"cacheScope":"public"})");
    // An unregistered uri is refused with -32602, with the uri in data.
    Json e = error(request(3, "resources/read", {{"uri", "skill://b"}}));
    EXPECT_EQ(e.dump(), R"({"code":-32602,"message":"Resource not found","data":{"uri":"skill://b"}})");
    EXPECT_EQ(result(request(4, "resources/templates/list")).dump(),
              R"({"resourceTemplates":[],"ttlMs":3600000,"cacheScope":"public"})");
}

TEST_F(ServerTest, CustomMethods) {
    // addMethod refuses a name the server already handles, so a built-in method cannot be
    // replaced.
    EXPECT_FALSE(server
                     .addMethod("tools/list",
                                [](const RequestContext&, const Json&) -> base::Result<Json, RpcError> {
                                    return Json::object();
                                })
                     .ok());
    ASSERT_TRUE(
        server
            .addMethod("skills/list",
                       [](const RequestContext&, const Json& params) -> base::Result<Json, RpcError> {
                           if (params.contains("bad")) {
                               return base::fail(RpcError{errc::InvalidParams, "bad params", Json{{"x", 1}}});
                           }
                           return Json{{"params", params}};
                       })
            .ok());
    // Absent params reach a custom handler as an empty object. A custom result gains resultType
    // just like built-in ones, and a returned RpcError keeps its code, message and data.
    EXPECT_EQ(result(request(1, "skills/list")).dump(), R"({"params":{}})");
    EXPECT_EQ(result(request(2, "skills/list", {{"cursor", "x"}})).dump(), R"({"params":{"cursor":"x"}})");
    Json modern = result(
        request(3, "skills/list", {{"_meta", {{"io.modelcontextprotocol/protocolVersion", "2026-07-28"}}}}));
    EXPECT_EQ(modern["resultType"], "complete");
    EXPECT_EQ(error(request(4, "skills/list", {{"bad", true}})).dump(),
              R"({"code":-32602,"message":"bad params","data":{"x":1}})");
}

TEST_F(ServerTest, HandlerExceptionIsInternalError) {
    // at throws for the missing key, and handle must turn that into a -32603 error instead of
    // letting it escape.
    server.addTool(Tool{"throws", "", "", Json{{"type", "object"}}, std::nullopt},
                   [](const RequestContext&, const Json& args) -> base::Result<CallToolResult> {
                       (void)args.at("missing");
                       return CallToolResult{};
                   });
    Json e = error(request(1, "tools/call", {{"name", "throws"}}));
    EXPECT_EQ(e["code"], -32603);
}

TEST_F(ServerTest, CancelMarksInFlightRequest) {
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    server.addTool(Tool{"wait", "", "", Json{{"type", "object"}}, std::nullopt},
                   [&](const RequestContext& ctx, const Json&) -> base::Result<CallToolResult> {
                       started = true;
                       // The handler polls every millisecond for about two seconds at most, so
                       // only a cancel that arrives while it runs can set sawCancel.
                       for (int i = 0; i < 2000 && !ctx.cancelled(); ++i)
                           std::this_thread::sleep_for(std::chrono::milliseconds(1));
                       sawCancel = ctx.cancelled();
                       return CallToolResult{};
                   });
    // Spinning until started makes sure the cancel arrives while request 42 is in flight, not
    // before it is registered.
    std::thread t([&] { server.handle(request(42, "tools/call", {{"name", "wait"}}), session); });
    while (!started) std::this_thread::yield();
    // The cancel notification itself gets no reply.
    EXPECT_FALSE(server.handle(
        {{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", 42}}}},
        session));
    t.join();
    EXPECT_TRUE(sawCancel);
}

}  // namespace
}  // namespace mcp
