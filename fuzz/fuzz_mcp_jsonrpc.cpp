// Feeds arbitrary bytes as JSON-RPC input lines to the stdio transport of a
// server with one tool, one prompt, one resource and one custom method.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "mcp/mcp.hpp"

namespace {

// Built on the first call and never deleted, so every fuzz input reaches the same server and its
// handlers.
mcp::Server& fuzzServer() {
    static mcp::Server* server = [] {
        mcp::ServerOptions o;
        o.name = "fuzz";
        o.version = "1";
        o.instructions = "fuzz";
        o.capabilities = mcp::Json{{"tools", mcp::Json::object()}};
        // Every request's cache hints get a 1000 ms lifetime, whatever string is passed.
        o.cacheHook = [](const std::string&, mcp::CacheHints& h) { h.ttlMs = 1000; };
        o.workers = 2;
        auto* s = new mcp::Server(std::move(o));
        // The input schema mixes an enum with a default, integer bounds, array item limits, a
        // pattern and a required n, and the output schema requires an integer n, so argument and
        // result checks have many ways to reject.
        s->addTool(
            mcp::Tool{"t", "T", "a tool", mcp::Json::parse(R"({"type":"object","properties":{
                                 "s":{"type":"string","enum":["a","b"],"default":"a"},
                                 "n":{"type":"integer","minimum":0,"maximum":10},
                                 "l":{"type":"array","items":{"type":"string","maxLength":4}},
                                 "p":{"type":"string","pattern":"^[a-z]*$"}},"required":["n"]})"),
                      mcp::Json::parse(R"({"type":"object","properties":{"n":{"type":"integer"}},
                                 "required":["n"]})")},
            [](const mcp::RequestContext&, const mcp::Json& args) -> base::Result<mcp::CallToolResult> {
                // n = 3 fails with a message holding the byte 0xff, which is not valid UTF-8.
                if (args.value("n", 0) == 3) return base::fail("three \xff");
                mcp::CallToolResult r;
                r.content.push_back(mcp::Content::makeText(args.dump()));
                // The raw s argument becomes the image content's data.
                r.content.push_back(mcp::Content::makeImage(args.value("s", ""), "image/png"));
                // n = 4 returns a string n, which goes against the integer that the output schema
                // requires.
                r.structuredContent = args.value("n", 0) == 4 ? mcp::Json{{"n", "x"}} : mcp::Json{{"n", 1}};
                return r;
            });
        s->addPrompt(mcp::Prompt{"p", "", "", {{"a", "", true}}},
                     [](const mcp::RequestContext&, const std::map<std::string, std::string>& args)
                         -> base::Result<mcp::GetPromptResult, mcp::RpcError> {
                         auto it = args.find("a");
                         // The argument a is declared required; without it the handler returns
                         // InvalidParams.
                         if (it == args.end())
                             return base::fail(mcp::RpcError{mcp::errc::InvalidParams, "a", {}});
                         return mcp::GetPromptResult{"d", {{"user", mcp::Content::makeText(it->second)}}};
                     });
        s->addResource(
            mcp::Resource{"x://r", "r", "", "", "text/plain"},
            [](const mcp::RequestContext&,
               const std::string& uri) -> base::Result<std::vector<mcp::ResourceContents>, mcp::RpcError> {
                // The resource's contents hold a NUL byte and a 0xff byte, which its response must
                // still carry.
                return std::vector<mcp::ResourceContents>{
                    {uri, "", std::nullopt, std::string("\x00\xff", 2)}};
            });
        (void)s->addMethod(
            "x/echo",
            [](const mcp::RequestContext&, const mcp::Json& p) -> base::Result<mcp::Json, mcp::RpcError> {
                // Echoes the params back under p.
                return mcp::Json{{"p", p}};
            });
        return s;
    }();
    return *server;
}

void checkLine(const std::string& line) {
    auto parsed = mcp::parseMessage(line);
    // Every output line must parse as a JSON object with a jsonrpc member; anything else traps so
    // the fuzzer records it.
    if (!parsed.ok() || !parsed->is_object() || !parsed->contains("jsonrpc")) __builtin_trap();
}

}  // namespace

// An input that starts with a line feed goes through the threaded stdio
// transport; any other is split into lines handled one after the other on
// this thread, which runs many times faster.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    mcp::Server& server = fuzzServer();
    if (!input.empty() && input[0] == '\n') {
        std::istringstream in(input);
        // serveStdio consumes all of in and writes to out; the responses are checked only after it
        // returns.
        std::ostringstream out;
        (void)mcp::serveStdio(server, in, out);
        std::istringstream lines(out.str());
        std::string line;
        while (std::getline(lines, line)) checkLine(line);
        return 0;
    }
    // A fresh session for each input, shared by all of its lines, so session state does not pass
    // from one input to the next.
    mcp::Session session;
    std::istringstream in(input);
    std::string line;
    while (std::getline(in, line)) {
        auto parsed = mcp::parseMessage(line);
        if (!parsed.ok()) {
            // A line that does not parse still gets an error response with a null id, and that
            // response must serialise to a valid line too.
            checkLine(mcp::serialize(mcp::errorResponse(nullptr, parsed.error())));
            continue;
        }
        // Only lines for which handle returns a response are checked.
        if (auto response = server.handle(*parsed, session)) checkLine(mcp::serialize(*response));
    }
    return 0;
}
