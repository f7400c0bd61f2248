// The MCP protocol layer: JSON-RPC 2.0 over stdio (and, through Server::handle,
// any other transport), tool, prompt and resource registries, custom request
// methods, argument defaults and JSON Schema validation. It knows nothing of
// barcodes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace mcp {

using Json = nlohmann::ordered_json;

// JSON-RPC error codes used by this layer.
namespace errc {
inline constexpr int ParseError = -32700;
inline constexpr int InvalidRequest = -32600;
inline constexpr int MethodNotFound = -32601;
inline constexpr int InvalidParams = -32602;
inline constexpr int InternalError = -32603;
inline constexpr int HeaderMismatch = -32020;
inline constexpr int UnsupportedProtocolVersion = -32022;
}  // namespace errc

// A JSON-RPC error answer.
struct RpcError {
    int code = errc::InternalError;
    std::string message;
    std::optional<Json> data;
};

// Protocol versions this layer speaks, oldest first.
inline const std::vector<std::string>& handshakeVersions() {
    static const std::vector<std::string> v{"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"};
    return v;
}
inline constexpr const char* kModernVersion = "2026-07-28";
inline constexpr const char* kLatestHandshakeVersion = "2025-11-25";

// What a handler knows about the request it serves.
struct RequestContext {
    // Set when the client sent notifications/cancelled for this request
    // (or the transport lost the client). Handlers poll it.
    std::shared_ptr<const std::atomic<bool>> cancelFlag;
    std::string protocolVersion;  // negotiated or taken from _meta
    Json meta = Json::object();   // params._meta of the request, if any
    bool cancelled() const { return cancelFlag && cancelFlag->load(); }
};

// A text or image content item.
struct Content {
    enum class Kind { Text, Image };
    Kind kind = Kind::Text;
    std::string text;      // Text: the text (UTF-8)
    std::string data;      // Image: the raw bytes (sent base64-encoded)
    std::string mimeType;  // Image: e.g. "image/png"

    static Content makeText(std::string t) { return {Kind::Text, std::move(t), {}, {}}; }
    static Content makeImage(std::string bytes, std::string mime) {
        return {Kind::Image, {}, std::move(bytes), std::move(mime)};
    }
    Json toJson() const;
};

struct CallToolResult {
    std::vector<Content> content;
    bool isError = false;
    std::optional<Json> structuredContent;  // validated against the output schema when set
};

struct Tool {
    std::string name;
    std::string title;
    std::string description;
    Json inputSchema;  // {"type":"object","properties":{...},"required":[...]}
    std::optional<Json> outputSchema;
};

// A handler error (base::Error) becomes an isError result holding its message.
using ToolHandler = std::function<base::Result<CallToolResult>(const RequestContext&, const Json& arguments)>;

struct PromptArgument {
    std::string name;
    std::string description;
    bool required = false;
};

struct Prompt {
    std::string name;
    std::string title;
    std::string description;
    std::vector<PromptArgument> arguments;
};

struct PromptMessage {
    std::string role;  // "user" or "assistant"
    Content content;
};

struct GetPromptResult {
    std::string description;
    std::vector<PromptMessage> messages;
};

// Arguments of prompts/get as name → text. A handler error is sent as a JSON-RPC error.
using PromptHandler = std::function<base::Result<GetPromptResult, RpcError>(
    const RequestContext&, const std::map<std::string, std::string>& arguments)>;

struct Resource {
    std::string uri;
    std::string name;
    std::string title;
    std::string description;
    std::string mimeType;
};

// One item of a resources/read result.
struct ResourceContents {
    std::string uri;
    std::string mimeType;
    std::optional<std::string> text;  // set for text contents
    std::optional<std::string> blob;  // raw bytes, sent base64-encoded
};

// Called with the uri of resources/read; returns the contents or a JSON-RPC error.
using ResourceHandler = std::function<base::Result<std::vector<ResourceContents>, RpcError>(
    const RequestContext&, const std::string& uri)>;

// A custom request method. Absent params arrive as an empty object. The handler
// decodes what it needs and answers -32602 for params it cannot use. Its result
// object is sent as the JSON-RPC result.
using MethodHandler = std::function<base::Result<Json, RpcError>(const RequestContext&, const Json& params)>;

// Cache hints of a cacheable result (tools/list, prompts/list, resources/list,
// resources/templates/list, resources/read, server/discover). The hook may set
// ttlMs; when scope is still empty afterwards the layer uses "public".
struct CacheHints {
    std::optional<std::int64_t> ttlMs;
    std::string scope;
};
using CacheHook = std::function<void(const std::string& method, CacheHints&)>;

struct ServerOptions {
    std::string name;
    std::string version;
    std::string instructions;
    Json capabilities = Json::object();  // sent as given, nothing added
    CacheHook cacheHook;
    size_t workers = 0;  // worker threads for request handling; 0 = hardware concurrency
};

// Per-connection protocol state (negotiated version, initialized flag).
// Stateless transports use a fresh one per request.
struct Session {
    std::string protocolVersion;
    bool initialized = false;
};

class Server {
public:
    explicit Server(ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Registration happens before serving; names are unique (a second
    // registration of a name replaces the first).
    void addTool(Tool tool, ToolHandler handler);
    void addPrompt(Prompt prompt, PromptHandler handler);
    void addResource(Resource resource, ResourceHandler handler);
    base::Status addMethod(const std::string& method, MethodHandler handler);

    const ServerOptions& options() const;

    // Handles one decoded JSON-RPC message and returns the response for a
    // request, nothing for a notification or response. Thread-safe; blocks
    // while the handler runs. cancelFlag may be null.
    std::optional<Json> handle(const Json& message, Session& session,
                               std::shared_ptr<std::atomic<bool>> cancelFlag = nullptr);

    // Marks an in-flight request (by JSON-RPC id) of a session as cancelled.
    void cancel(const Json& requestId);
    // The same, limited to the requests that one session has in flight.
    void cancel(const Session& session, const Json& requestId);

    // The first registration error (a tool schema that does not compile),
    // or success. Calls of such a tool are answered with an internal error.
    base::Status registrationStatus() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Decodes one JSON-RPC message text. A text that is not JSON (or nests too
// deeply) gives the parse error to send back with a null id.
base::Result<Json, RpcError> parseMessage(std::string_view text);

// A JSON-RPC error response for an id (null when unknown).
Json errorResponse(const Json& id, const RpcError& error);

// The compact one-line text of a message. Invalid UTF-8 in strings is
// replaced by U+FFFD, so this never throws on text from handlers.
std::string serialize(const Json& message);

// Serves one session over newline-delimited JSON-RPC until end of input.
// Requests run concurrently on a bounded worker pool; every response is
// written whole, as one line, under one lock. Returns when the input has
// ended and every request in flight has been answered.
base::Status serveStdio(Server& server, std::istream& in, std::ostream& out);

}  // namespace mcp
