// Shared fixtures of the mcp tests: a server with a small tool set.
#pragma once

#include <atomic>
#include <string>

#include "mcp/mcp.hpp"

namespace mcp::testing {

// Builds a JSON-RPC 2.0 request and adds "params" only when it is non-null, so request(1,
// "tools/list") holds just jsonrpc, id and method.
inline Json request(int id, const std::string& method, Json params = nullptr) {
    Json m = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    if (!params.is_null()) m["params"] = std::move(params);
    return m;
}

// Input schema of the echo tool: only "data" is required, "format" is limited to svg or png, and
// "width" to 1..4096, so tests can send arguments that fail validation.
inline Json sizeToolSchema() {
    return Json::parse(R"({
        "type": "object",
        "properties": {
            "data": {"type": "string", "description": "what to draw"},
            "format": {"type": "string", "enum": ["svg", "png"], "default": "svg"},
            "width": {"type": "integer", "minimum": 1, "maximum": 4096},
            "quiet_zone": {"type": "boolean", "default": true}
        },
        "required": ["data"]
    })");
}

// Output schema that requires an "echo" object and an integer "length"; the echo tool's
// "bad-output" branch breaks both rules.
inline Json sizeToolOutputSchema() {
    return Json::parse(R"({
        "type": "object",
        "properties": {"echo": {"type": "object"}, "length": {"type": "integer"}},
        "required": ["echo", "length"]
    })");
}

inline ServerOptions testOptions() {
    ServerOptions o;
    o.name = "test-server";
    o.version = "0.1";
    o.instructions = "Use the tools.";
    o.capabilities = Json{{"tools", Json{{"listChanged", true}}}};
    // Sets a one-hour ttl (3600000 ms) only when the hints' ttlMs tests false, so a ttl already
    // set in the hints is kept.
    o.cacheHook = [](const std::string&, CacheHints& h) {
        if (!h.ttlMs) h.ttlMs = 3600000;
    };
    o.workers = 4;
    return o;
}

// "echo": returns its arguments as structured content; data "fail" makes the
// handler fail, data "bad-output" returns a result outside the output schema.
inline void addEchoTool(Server& server) {
    server.addTool(Tool{"echo", "Echo", "Echoes its arguments", sizeToolSchema(), sizeToolOutputSchema()},
                   [](const RequestContext&, const Json& args) -> base::Result<CallToolResult> {
                       // An absent "data" reads as "", which matches neither special value.
                       const std::string data = args.value("data", "");
                       if (data == "fail") return base::fail("data \"fail\" is refused — pass anything else");
                       CallToolResult r;
                       r.content.push_back(Content::makeText("ok"));
                       if (data == "bad-output") {
                           r.structuredContent = Json{{"echo", "not an object"}};
                       } else {
                           // length is the byte count of data, for example 3 for "abc".
                           r.structuredContent = Json{{"echo", args}, {"length", data.size()}};
                       }
                       return r;
                   });
}

}  // namespace mcp::testing
