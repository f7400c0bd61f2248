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
#include <utility>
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

    // Compiles the schemas of every tool (otherwise compiled on each tool's
    // first call) and reports the first that does not compile. Calls of
    // such a tool are answered with an internal error.
    base::Status checkSchemas() const;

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

// ---------------------------------------------------------------------------
// HTTP transports. The HTTP server itself lives elsewhere; it hands each
// request to an HttpHandler as plain values and carries the answer back
// through an HttpExchange, so this layer needs no HTTP library.

// Header fields of an HTTP message in arrival order; names compare without
// regard to case.
class HttpHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    void add(std::string name, std::string value);
    // Replaces every field of that name by one.
    void set(const std::string& name, std::string value);
    // The first value of a field, or null.
    const std::string* find(std::string_view name) const;
    std::vector<Field>& fields() { return fields_; }
    const std::vector<Field>& fields() const { return fields_; }

private:
    std::vector<Field> fields_;
};

struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string path;    // without the query
    std::string query;   // the text after '?', raw
    HttpHeaders headers;
    std::string body;
    // Set by the HTTP server when the client disconnects before it has its answer.
    std::shared_ptr<std::atomic<bool>> clientGone = std::make_shared<std::atomic<bool>>(false);

    // The first value of a query parameter (percent-decoded), or nothing.
    std::optional<std::string> queryParam(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    HttpHeaders headers;
    std::string body;

    // A plain-text answer: the message and a line feed, as text/plain with
    // charset utf-8 and X-Content-Type-Options nosniff.
    static HttpResponse text(int status, std::string_view message);
};

// An open server-sent event stream. Safe to use from any thread.
class EventStream {
public:
    virtual ~EventStream() = default;
    // Queues one event; false once the stream has closed.
    virtual bool send(std::string_view event, std::string_view data) = 0;
};

// The way back for one request, given by the HTTP server. Exactly one of
// respond and openStream is called, from any thread.
class HttpExchange {
public:
    virtual ~HttpExchange() = default;
    virtual void respond(HttpResponse response) = 0;
    // Answers 200 with the given headers and keeps the connection as an event
    // stream. onClose runs once when the stream ends (either side closing).
    virtual std::shared_ptr<EventStream> openStream(HttpHeaders headers, std::function<void()> onClose) = 0;
};

class HttpHandler {
public:
    virtual ~HttpHandler() = default;
    // The largest request body the handler accepts; the HTTP server refuses
    // larger ones with bodyTooLarge(maxBodyBytes()).
    virtual size_t maxBodyBytes() const = 0;
    // Called on an I/O thread: must not block. Long work goes to a WorkerPool.
    virtual void serve(HttpRequest request, std::shared_ptr<HttpExchange> exchange) = 0;
};

// 413 with "request body exceeds <limit> bytes".
HttpResponse bodyTooLarge(size_t limit);

// A fixed set of threads running submitted jobs in order of arrival.
class WorkerPool {
public:
    // threads 0 = the machine's hardware concurrency (at least 2); jobs
    // beyond maxQueued waiting ones are refused.
    explicit WorkerPool(size_t threads = 0, size_t maxQueued = 4096);
    ~WorkerPool();  // runs what is queued, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False when the queue is full (the job is dropped).
    bool submit(std::function<void()> job);
    size_t threads() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Chooses the server instance for a request.
using ServerFor = std::function<Server*(const HttpRequest&)>;

struct StreamableHTTPOptions {
    size_t maxBodyBytes = 4 << 20;
    // Receives the transport's diagnostics; null discards them.
    std::function<void(const std::string&)> logger;
};

// The Streamable HTTP transport, stateless: every POST is handled by itself
// against a fresh session, no session id is issued or required, and the
// server sends no requests of its own.
std::unique_ptr<HttpHandler> newStreamableHTTPHandler(ServerFor serverFor, WorkerPool& pool,
                                                      StreamableHTTPOptions options = {});

struct SSEOptions {
    size_t maxBodyBytes = 4 << 20;
};

// The HTTP-with-server-sent-events transport: a GET opens a session's event
// stream, POSTs to the announced address carry the client's messages and
// their answers travel on the stream. A session ends with its stream.
std::unique_ptr<HttpHandler> newSSEHandler(ServerFor serverFor, WorkerPool& pool, SSEOptions options = {});

}  // namespace mcp
