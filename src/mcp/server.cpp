// The MCP request dispatcher: JSON-RPC checks, version negotiation, the
// built-in methods and the registries of tools, prompts, resources and
// custom methods.
#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mcp/detail.hpp"
#include "mcp/mcp.hpp"

namespace mcp {

namespace {

// Key inside params._meta through which a single request names its protocol version; handle checks
// it against the supported list.
constexpr const char* kMetaVersion = "io.modelcontextprotocol/protocolVersion";
// Key inside the _meta of server/discover results that carries the server's name and version.
constexpr const char* kMetaServerInfo = "io.modelcontextprotocol/serverInfo";

// Methods dispatch answers itself; addMethod refuses these names, and handle treats every name
// outside them as a cancellable custom method.
const char* const kBuiltinMethods[] = {
    "initialize",   "ping",        "server/discover", "tools/list",     "tools/call",
    "prompts/list", "prompts/get", "resources/list",  "resources/read", "resources/templates/list",
};

bool isBuiltin(const std::string& method) {
    for (const char* m : kBuiltinMethods) {
        if (method == m) return true;
    }
    // Every "notifications/" name is reserved as well, so addMethod can never register a
    // notification method.
    return method.rfind("notifications/", 0) == 0;
}


RpcError invalidParams(std::string message) {
    return RpcError{errc::InvalidParams, std::move(message), {}};
}

Json textItem(const std::string& text) {
    return Json{{"type", "text"}, {"text", text}};
}

// A tool result with isError set; r may already hold resultType.
Json errorResult(Json r, const std::string& message) {
    // A tool failure becomes a normal result with one text item and isError, not a JSON-RPC error,
    // so the response still carries a result.
    r["content"] = Json::array({textItem(message)});
    r["isError"] = true;
    return r;
}

void putIfNotEmpty(Json& obj, const char* key, const std::string& value) {
    if (!value.empty()) obj[key] = value;
}

// A tool's schemas as validators, compiled on the tool's first call: a
// session typically calls one or two of the tools, and compiling all of
// them would be most of the start-up work.
struct ToolValidators {
    // Makes compilation happen once even when several threads make the tool's first call at the
    // same time.
    std::once_flag once;
    // Null until compiled, and stays null when compilation failed.
    std::shared_ptr<const detail::CompiledSchema> input;
    std::shared_ptr<const detail::CompiledSchema> output;  // null without an output schema
    std::string error;                                      // set when a schema did not compile
};

struct ToolEntry {
    ToolHandler handler;
    Json listing;  // name, title, description and the schemas, as tools/list sends them
    // Held by pointer because std::once_flag can be neither moved nor copied; the entry can then
    // move inside the registry vector while the flag keeps its address.
    std::unique_ptr<ToolValidators> validators;

    // The validators, compiled on first use; safe from several threads.
    const ToolValidators& compiled() const {
        // The first caller compiles while concurrent callers wait for it. A failed input schema
        // returns before the output schema is tried, so error holds the first failure. listing
        // always has inputSchema because addTool supplies a default.
        std::call_once(validators->once, [this] {
            auto in = detail::CompiledSchema::compile(listing.at("inputSchema"));
            if (!in.ok()) {
                validators->error = "input schema: " + in.error().message;
                return;
            }
            validators->input = std::move(in.value());
            if (auto it = listing.find("outputSchema"); it != listing.end()) {
                auto out = detail::CompiledSchema::compile(*it);
                if (!out.ok()) {
                    validators->error = "output schema: " + out.error().message;
                    return;
                }
                validators->output = std::move(out.value());
            }
        });
        return *validators;
    }
};

struct PromptEntry {
    Prompt prompt;
    PromptHandler handler;
    Json listing;
};

struct ResourceEntry {
    Resource resource;
    ResourceHandler handler;
    Json listing;
};

// A request whose handler runs, for notifications/cancelled.
struct InFlight {
    // Identifies the owning session, so a session-scoped cancel touches only that session's
    // request with the id.
    const Session* session;
    // Shared with the handler's RequestContext; setting it is the whole cancellation, and the
    // handler decides when to stop.
    std::shared_ptr<std::atomic<bool>> flag;
};

template <class Entry>
struct Registry {
    // Entries keep insertion order, which is the order the list methods report.
    std::vector<Entry> entries;
    std::unordered_map<std::string, size_t> index;

    // Re-adding a key replaces the entry in its old slot, so list order and count stay the same; a
    // new key is appended and indexed by its position.
    void put(const std::string& key, Entry entry) {
        auto it = index.find(key);
        if (it != index.end()) {
            entries[it->second] = std::move(entry);
        } else {
            index.emplace(key, entries.size());
            entries.push_back(std::move(entry));
        }
    }
    // The pointer refers into entries, so a later put that appends can invalidate it.
    const Entry* find(const std::string& key) const {
        auto it = index.find(key);
        return it == index.end() ? nullptr : &entries[it->second];
    }
};

}  // namespace

Json Content::toJson() const {
    // Image content carries the raw data as base64; every other kind is sent as a text item.
    if (kind == Kind::Image) {
        return Json{{"type", "image"}, {"data", detail::base64Encode(data)}, {"mimeType", mimeType}};
    }
    return textItem(text);
}

struct Server::Impl {
    ServerOptions options;
    Registry<ToolEntry> tools;
    Registry<PromptEntry> prompts;
    Registry<ResourceEntry> resources;
    // Custom methods by exact name, consulted only after the built-ins in dispatch.
    std::unordered_map<std::string, MethodHandler> methods;

    // Serialises initialize's writes of protocolVersion and initialized with handle's reads, which
    // can come from other threads.
    std::mutex sessionMu;  // guards the Session objects handed to handle()
    std::mutex inflightMu;
    // Running cancellable requests keyed by the dumped id; a multimap because different sessions
    // may use the same id at once.
    std::unordered_multimap<std::string, InFlight> inflight;

    // The per-request view: context plus whether the request speaks the modern era.
    struct Call {
        const Json* params = nullptr;  // null when absent
        RequestContext ctx;
        // True only when the request's _meta names kModernVersion; such requests get resultType in
        // their results.
        bool modern = false;
    };

    // The optional cacheHook may set a TTL and a scope; ttlMs is written only when set, and
    // cacheScope is always written, "public" when no scope was given.
    void addCacheHints(Json& result, const char* method) const {
        CacheHints hints;
        if (options.cacheHook) options.cacheHook(method, hints);
        if (hints.ttlMs) result["ttlMs"] = *hints.ttlMs;
        result["cacheScope"] = hints.scope.empty() ? std::string("public") : hints.scope;
    }

    // Base object for most results; only modern-era requests get resultType "complete".
    static Json startResult(const Call& call) {
        Json r = Json::object();
        if (call.modern) r["resultType"] = "complete";
        return r;
    }

    base::Result<Json, RpcError> dispatch(const std::string& method, Call& call, Session& session);

    base::Result<Json, RpcError> initialize(const Call& call, Session& session);
    Json discover() const;
    Json listTools(const Call& call) const;
    base::Result<Json, RpcError> callTool(const Call& call) const;
    Json listPrompts(const Call& call) const;
    base::Result<Json, RpcError> getPrompt(const Call& call) const;
    Json listResources(const Call& call) const;
    Json listResourceTemplates(const Call& call) const;
    base::Result<Json, RpcError> readResource(const Call& call) const;

    // Ids match by their dump, so the number 1 (dumped as 1) and the string "1" (dumped as "1"
    // with quotes) are different requests. A null session cancels that id in every session. Other
    // id kinds are ignored.
    void markCancelled(const Session* session, const Json& requestId) {
        if (!(requestId.is_string() || requestId.is_number())) return;
        const std::string key = requestId.dump();
        std::lock_guard lock(inflightMu);
        auto [begin, end] = inflight.equal_range(key);
        for (auto it = begin; it != end; ++it) {
            if (!session || it->second.session == session) it->second.flag->store(true);
        }
    }
};

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}
Server::~Server() = default;

const ServerOptions& Server::options() const {
    return impl_->options;
}

// Compiles every tool's schemas now rather than on first call and reports the first failure; later
// calls reuse the same outcome through call_once.
base::Status Server::checkSchemas() const {
    for (const auto& e : impl_->tools.entries) {
        const auto& v = e.compiled();
        if (!v.error.empty()) {
            return base::fail("tool " + detail::quote(e.listing["name"].get<std::string>()) + ": " + v.error);
        }
    }
    return {};
}

void Server::addTool(Tool tool, ToolHandler handler) {
    ToolEntry e;
    // A tool registered without an input schema accepts any object.
    if (tool.inputSchema.is_null()) tool.inputSchema = Json{{"type", "object"}};
    e.listing = Json::object();
    e.listing["name"] = tool.name;
    putIfNotEmpty(e.listing, "title", tool.title);
    putIfNotEmpty(e.listing, "description", tool.description);
    e.listing["inputSchema"] = std::move(tool.inputSchema);
    if (tool.outputSchema) e.listing["outputSchema"] = std::move(*tool.outputSchema);
    e.handler = std::move(handler);
    // A fresh validator set, so re-adding a tool under the same name discards schemas compiled for
    // the old one.
    e.validators = std::make_unique<ToolValidators>();
    impl_->tools.put(tool.name, std::move(e));
}

void Server::addPrompt(Prompt prompt, PromptHandler handler) {
    PromptEntry e;
    e.listing = Json::object();
    e.listing["name"] = prompt.name;
    putIfNotEmpty(e.listing, "title", prompt.title);
    putIfNotEmpty(e.listing, "description", prompt.description);
    Json args = Json::array();
    for (const auto& a : prompt.arguments) {
        Json arg = Json::object();
        arg["name"] = a.name;
        putIfNotEmpty(arg, "description", a.description);
        arg["required"] = a.required;
        args.push_back(std::move(arg));
    }
    e.listing["arguments"] = std::move(args);
    e.prompt = std::move(prompt);
    e.handler = std::move(handler);
    // The key is copied first because the order of argument evaluation is unspecified: the
    // by-value entry may be move-constructed before a reference into it is read, leaving the key
    // empty.
    const std::string name = e.prompt.name;
    impl_->prompts.put(name, std::move(e));
}

void Server::addResource(Resource resource, ResourceHandler handler) {
    ResourceEntry e;
    e.listing = Json::object();
    e.listing["uri"] = resource.uri;
    e.listing["name"] = resource.name;
    putIfNotEmpty(e.listing, "title", resource.title);
    putIfNotEmpty(e.listing, "description", resource.description);
    putIfNotEmpty(e.listing, "mimeType", resource.mimeType);
    e.resource = std::move(resource);
    e.handler = std::move(handler);
    // Copied for the same reason as the prompt name; resources are keyed by uri, not by name.
    const std::string uri = e.resource.uri;
    impl_->resources.put(uri, std::move(e));
}

base::Status Server::addMethod(const std::string& method, MethodHandler handler) {
    if (method.empty()) return base::fail("method name is empty");
    if (isBuiltin(method)) return base::fail("method " + detail::quote(method) + " is built in");
    if (!handler) return base::fail("method " + detail::quote(method) + " has no handler");
    // Registering a name again replaces its earlier handler.
    impl_->methods[method] = std::move(handler);
    return {};
}

void Server::cancel(const Json& requestId) {
    impl_->markCancelled(nullptr, requestId);
}

void Server::cancel(const Session& session, const Json& requestId) {
    impl_->markCancelled(&session, requestId);
}

base::Result<Json, RpcError> Server::Impl::initialize(const Call& call, Session& session) {
    std::string requested;
    if (call.params) {
        auto it = call.params->find("protocolVersion");
        if (it != call.params->end() && it->is_string()) requested = it->get<std::string>();
    }
    // A missing or unsupported requested version gets kLatestHandshakeVersion; the client then
    // sees the server's choice in the result's protocolVersion.
    const auto& hs = handshakeVersions();
    std::string version =
        std::find(hs.begin(), hs.end(), requested) != hs.end() ? requested : kLatestHandshakeVersion;
    {
        // Locked because handle reads session.protocolVersion, possibly from another thread.
        std::lock_guard lock(sessionMu);
        session.protocolVersion = version;
        session.initialized = true;
    }
    Json r = Json::object();
    r["protocolVersion"] = version;
    r["capabilities"] = options.capabilities;
    r["serverInfo"] = Json{{"name", options.name}, {"version", options.version}};
    putIfNotEmpty(r, "instructions", options.instructions);
    return r;
}

Json Server::Impl::discover() const {
    Json r = Json::object();
    // Always marked complete, whatever era the request names.
    r["resultType"] = "complete";
    r["supportedVersions"] = detail::supportedVersionList();
    r["capabilities"] = options.capabilities;
    putIfNotEmpty(r, "instructions", options.instructions);
    addCacheHints(r, "server/discover");
    r["_meta"] = Json{{kMetaServerInfo, Json{{"name", options.name}, {"version", options.version}}}};
    return r;
}

Json Server::Impl::listTools(const Call& call) const {
    Json r = startResult(call);
    Json list = Json::array();
    for (const auto& e : tools.entries) list.push_back(e.listing);
    r["tools"] = std::move(list);
    addCacheHints(r, "tools/list");
    return r;
}

base::Result<Json, RpcError> Server::Impl::callTool(const Call& call) const {
    if (!call.params) return base::fail(invalidParams("tools/call needs params with the tool name"));
    auto nameIt = call.params->find("name");
    if (nameIt == call.params->end() || !nameIt->is_string()) {
        return base::fail(invalidParams("tools/call: \"name\" must be a string"));
    }
    const std::string& name = nameIt->get_ref<const std::string&>();
    const ToolEntry* entry = tools.find(name);
    if (!entry) return base::fail(invalidParams("unknown tool " + detail::quote(name)));
    // A schema that fails to compile is the server's problem, so it becomes an InternalError
    // rather than an isError result.
    const ToolValidators& validators = entry->compiled();
    if (!validators.error.empty()) {
        return base::fail(
            RpcError{errc::InternalError, "tool " + detail::quote(name) + ": " + validators.error, {}});
    }

    Json args = Json::object();
    auto argIt = call.params->find("arguments");
    // Absent or null arguments start as an empty object so defaults and required checks still
    // apply; a non-object value is passed on unchanged, and fillDefaults leaves it alone.
    if (argIt != call.params->end() && !argIt->is_null()) args = *argIt;
    validators.input->fillDefaults(args);
    // Bad arguments yield an isError result and the handler never runs.
    if (auto problem = validators.input->validate(args)) {
        return errorResult(startResult(call), "validating \"arguments\": " + *problem);
    }

    auto outcome = entry->handler(call.ctx, args);
    if (!outcome.ok()) return errorResult(startResult(call), outcome.error().message);
    Json r = startResult(call);
    CallToolResult& result = outcome.value();
    // A result flagged isError never sends structuredContent, and its structured value is not
    // checked against the output schema.
    const bool sendStructured = result.structuredContent.has_value() && !result.isError;
    if (sendStructured && validators.output) {
        // Structured output that breaks the output schema fails the whole request with
        // InternalError instead of reaching the client.
        if (auto problem = validators.output->validate(*result.structuredContent)) {
            return base::fail(RpcError{errc::InternalError,
                                       "tool " + detail::quote(name) +
                                           " returned a structured result that does not match its output "
                                           "schema: " +
                                           *problem,
                                       {}});
        }
    }
    Json content = Json::array();
    for (const auto& c : result.content) content.push_back(c.toJson());
    // Structured data with no content is also sent as its serialized JSON in one text item, so
    // such a result never has an empty content array.
    if (result.content.empty() && sendStructured) {
        content.push_back(textItem(serialize(*result.structuredContent)));
    }
    r["content"] = std::move(content);
    if (sendStructured) r["structuredContent"] = std::move(*result.structuredContent);
    if (result.isError) r["isError"] = true;
    return r;
}

Json Server::Impl::listPrompts(const Call& call) const {
    Json r = startResult(call);
    Json list = Json::array();
    for (const auto& e : prompts.entries) list.push_back(e.listing);
    r["prompts"] = std::move(list);
    addCacheHints(r, "prompts/list");
    return r;
}

base::Result<Json, RpcError> Server::Impl::getPrompt(const Call& call) const {
    if (!call.params) return base::fail(invalidParams("prompts/get needs params with the prompt name"));
    auto nameIt = call.params->find("name");
    if (nameIt == call.params->end() || !nameIt->is_string()) {
        return base::fail(invalidParams("prompts/get: \"name\" must be a string"));
    }
    const std::string& name = nameIt->get_ref<const std::string&>();
    const PromptEntry* entry = prompts.find(name);
    if (!entry) return base::fail(invalidParams("unknown prompt " + detail::quote(name)));

    // std::map gives the handler its arguments sorted by name; the first non-string value fails
    // the request with InvalidParams.
    std::map<std::string, std::string> args;
    auto argIt = call.params->find("arguments");
    if (argIt != call.params->end() && !argIt->is_null()) {
        if (!argIt->is_object())
            return base::fail(invalidParams("prompts/get: \"arguments\" must be an object"));
        for (const auto& [k, v] : argIt->items()) {
            if (!v.is_string()) {
                return base::fail(
                    invalidParams("prompts/get: argument " + detail::quote(k) + " must be a string"));
            }
            args.emplace(k, v.get<std::string>());
        }
    }
    auto outcome = entry->handler(call.ctx, args);
    // Unlike tools/call, a handler failure here is returned as the JSON-RPC error itself.
    if (!outcome.ok()) return base::fail(std::move(outcome).error());
    Json r = startResult(call);
    putIfNotEmpty(r, "description", outcome->description);
    Json messages = Json::array();
    for (const auto& m : outcome->messages) {
        messages.push_back(Json{{"role", m.role}, {"content", m.content.toJson()}});
    }
    r["messages"] = std::move(messages);
    return r;
}

Json Server::Impl::listResources(const Call& call) const {
    Json r = startResult(call);
    Json list = Json::array();
    for (const auto& e : resources.entries) list.push_back(e.listing);
    r["resources"] = std::move(list);
    addCacheHints(r, "resources/list");
    return r;
}

Json Server::Impl::listResourceTemplates(const Call& call) const {
    Json r = startResult(call);
    // Templates are never registered, so the list is always empty.
    r["resourceTemplates"] = Json::array();
    addCacheHints(r, "resources/templates/list");
    return r;
}

base::Result<Json, RpcError> Server::Impl::readResource(const Call& call) const {
    if (!call.params) return base::fail(invalidParams("resources/read needs params with the uri"));
    auto uriIt = call.params->find("uri");
    if (uriIt == call.params->end() || !uriIt->is_string()) {
        return base::fail(invalidParams("resources/read: \"uri\" must be a string"));
    }
    const std::string& uri = uriIt->get_ref<const std::string&>();
    const ResourceEntry* entry = resources.find(uri);
    // A resource registered with an empty handler counts as not found; the uri goes into the error
    // data.
    if (!entry || !entry->handler) {
        return base::fail(RpcError{errc::InvalidParams, "Resource not found", Json{{"uri", uri}}});
    }
    auto outcome = entry->handler(call.ctx, uri);
    if (!outcome.ok()) return base::fail(std::move(outcome).error());
    Json r = startResult(call);
    Json contents = Json::array();
    // Each item carries text, a base64 blob, both or neither, depending on what the handler set.
    for (const auto& c : *outcome) {
        Json item = Json::object();
        item["uri"] = c.uri;
        putIfNotEmpty(item, "mimeType", c.mimeType);
        if (c.text) item["text"] = *c.text;
        if (c.blob) item["blob"] = detail::base64Encode(*c.blob);
        contents.push_back(std::move(item));
    }
    r["contents"] = std::move(contents);
    addCacheHints(r, "resources/read");
    return r;
}

base::Result<Json, RpcError> Server::Impl::dispatch(const std::string& method, Call& call, Session& session) {
    // Built-in names are tested first, so no custom method can shadow them.
    if (method == "tools/call") return callTool(call);
    if (method == "tools/list") return listTools(call);
    if (method == "initialize") return initialize(call, session);
    if (method == "ping") return startResult(call);
    if (method == "server/discover") return discover();
    if (method == "prompts/list") return listPrompts(call);
    if (method == "prompts/get") return getPrompt(call);
    if (method == "resources/list") return listResources(call);
    if (method == "resources/templates/list") return listResourceTemplates(call);
    if (method == "resources/read") return readResource(call);
    auto it = methods.find(method);
    if (it == methods.end()) {
        return base::fail(RpcError{errc::MethodNotFound, "Method not found: " + method, {}});
    }
    // Custom handlers always receive an object, an empty one when params was absent.
    static const Json emptyParams = Json::object();
    const Json& params = call.params ? *call.params : emptyParams;
    auto outcome = it->second(call.ctx, params);
    if (!outcome.ok()) return base::fail(std::move(outcome).error());
    Json r = std::move(outcome).value();
    // For modern requests an object result without resultType is copied into a new object that
    // starts with resultType "complete"; non-object results and those already setting resultType
    // pass unchanged.
    if (call.modern && r.is_object() && !r.contains("resultType")) {
        Json withType = Json::object();
        withType["resultType"] = "complete";
        for (auto it = r.begin(); it != r.end(); ++it) withType[it.key()] = std::move(it.value());
        r = std::move(withType);
    }
    return r;
}

std::optional<Json> Server::handle(const Json& message, Session& session,
                                   std::shared_ptr<std::atomic<bool>> cancelFlag) {
    // The id answered when the message's own id is missing or unusable.
    static const Json nullId;
    if (!message.is_object()) {
        return errorResponse(nullId,
                             {errc::InvalidRequest, "Invalid Request: a message must be a JSON object", {}});
    }
    auto idIt = message.find("id");
    const bool hasId = idIt != message.end();
    // Only string or number ids are echoed back; any other kind is answered with a null id.
    const bool idValid = hasId && (idIt->is_string() || idIt->is_number());
    const Json& id = idValid ? *idIt : nullId;

    auto versionIt = message.find("jsonrpc");
    if (versionIt == message.end() || !versionIt->is_string() ||
        versionIt->get_ref<const std::string&>() != "2.0") {
        return errorResponse(id, {errc::InvalidRequest, "Invalid Request: \"jsonrpc\" must be \"2.0\"", {}});
    }
    auto methodIt = message.find("method");
    if (methodIt == message.end()) {
        // A response from the client (we send no requests): nothing to answer.
        if (hasId && (message.contains("result") || message.contains("error"))) return std::nullopt;
        return errorResponse(id, {errc::InvalidRequest, "Invalid Request: \"method\" is missing", {}});
    }
    if (!methodIt->is_string()) {
        return errorResponse(id, {errc::InvalidRequest, "Invalid Request: \"method\" must be a string", {}});
    }
    // Tested after the method checks, so a message with both a bad method and a bad id is reported
    // for the method.
    if (hasId && !idValid) {
        return errorResponse(
            nullId, {errc::InvalidRequest, "Invalid Request: \"id\" must be a string or a number", {}});
    }
    const std::string& method = methodIt->get_ref<const std::string&>();

    Impl::Call call;
    auto paramsIt = message.find("params");
    if (paramsIt != message.end() && !paramsIt->is_null()) {
        if (!paramsIt->is_object()) {
            // A notification with non-object params is dropped silently, since it gets no reply.
            if (!hasId) return std::nullopt;
            return errorResponse(id,
                                 {errc::InvalidParams, "Invalid params: \"params\" must be an object", {}});
        }
        call.params = &*paramsIt;
    }

    if (!hasId) {
        // Notifications get no answer.
        try {
            // The only notification acted on, and it cancels only requests of the same session;
            // exceptions are swallowed because there is no response to report them in.
            if (method == "notifications/cancelled" && call.params) {
                auto rid = call.params->find("requestId");
                if (rid != call.params->end()) impl_->markCancelled(&session, *rid);
            }
        } catch (...) {
        }
        return std::nullopt;
    }

    try {
        if (call.params) {
            auto metaIt = call.params->find("_meta");
            if (metaIt != call.params->end() && metaIt->is_object()) {
                call.ctx.meta = *metaIt;
                // A per-request version overrides the session's and must be a supported string; a
                // number such as 5 is reported as requested "5", with the supported list in the
                // error data.
                auto v = metaIt->find(kMetaVersion);
                if (v != metaIt->end()) {
                    std::string requested = v->is_string() ? v->get<std::string>() : serialize(*v);
                    if (!v->is_string() || !detail::supportedVersion(requested)) {
                        return errorResponse(
                            id,
                            {errc::UnsupportedProtocolVersion, "Unsupported protocol version: " + requested,
                             Json{{"supported", detail::supportedVersionList()}, {"requested", requested}}});
                    }
                    call.ctx.protocolVersion = std::move(requested);
                    call.modern = call.ctx.protocolVersion == kModernVersion;
                }
            }
        }
        // Without a per-request version, the version negotiated by initialize applies, read under
        // sessionMu.
        if (call.ctx.protocolVersion.empty()) {
            std::lock_guard lock(impl_->sessionMu);
            call.ctx.protocolVersion = session.protocolVersion;
        }

        // Requests that run a handler can be cancelled while they run.
        const bool cancellable = method == "tools/call" || method == "prompts/get" ||
                                 method == "resources/read" || !isBuiltin(method);
        std::string key;
        if (cancellable) {
            // A flag supplied by the caller is reused so the caller can also cancel through it;
            // otherwise a fresh flag is made.
            if (!cancelFlag) cancelFlag = std::make_shared<std::atomic<bool>>(false);
            key = id.dump();
            std::lock_guard lock(impl_->inflightMu);
            // Registered before the handler runs, so a notifications/cancelled arriving meanwhile
            // finds it.
            impl_->inflight.emplace(key, InFlight{&session, cancelFlag});
        }
        call.ctx.cancelFlag = cancelFlag;

        // Exceptions become an InternalError result inside the lambda, so the inflight entry below
        // is always removed after the run.
        auto run = [&]() -> base::Result<Json, RpcError> {
            try {
                return impl_->dispatch(method, call, session);
            } catch (const std::exception& e) {
                return base::fail(
                    RpcError{errc::InternalError, std::string("Internal error: ") + e.what(), {}});
            } catch (...) {
                return base::fail(RpcError{errc::InternalError, "Internal error", {}});
            }
        };
        base::Result<Json, RpcError> outcome = run();

        if (cancellable) {
            std::lock_guard lock(impl_->inflightMu);
            auto [begin, end] = impl_->inflight.equal_range(key);
            for (auto it = begin; it != end; ++it) {
                // Only the entry holding this request's own flag is erased, leaving a same-id
                // request from another session registered.
                if (it->second.flag == cancelFlag) {
                    impl_->inflight.erase(it);
                    break;
                }
            }
        }

        if (!outcome.ok()) return errorResponse(id, outcome.error());
        Json response = Json::object();
        response["jsonrpc"] = "2.0";
        response["id"] = id;
        response["result"] = std::move(outcome).value();
        return response;
    } catch (const std::exception& e) {
        return errorResponse(id, {errc::InternalError, std::string("Internal error: ") + e.what(), {}});
    } catch (...) {
        return errorResponse(id, {errc::InternalError, "Internal error", {}});
    }
}

Json errorResponse(const Json& id, const RpcError& error) {
    Json err = Json::object();
    err["code"] = error.code;
    err["message"] = error.message;
    // data is included only when the error carries it.
    if (error.data) err["data"] = *error.data;
    Json response = Json::object();
    response["jsonrpc"] = "2.0";
    response["id"] = id;
    response["error"] = std::move(err);
    return response;
}

}  // namespace mcp

namespace mcp::detail {

bool supportedVersion(const std::string& v) {
    // The modern version is accepted per request alongside every handshake version.
    if (v == kModernVersion) return true;
    const auto& hs = handshakeVersions();
    return std::find(hs.begin(), hs.end(), v) != hs.end();
}

// Handshake versions followed by the modern version last; discover and the unsupported-version
// error both send this list.
Json supportedVersionList() {
    Json list = Json::array();
    for (const auto& v : handshakeVersions()) list.push_back(v);
    list.push_back(kModernVersion);
    return list;
}

}  // namespace mcp::detail
