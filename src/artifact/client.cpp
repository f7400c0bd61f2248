// The artifact store client: settings, endpoints and the service's methods.
#include <cstdlib>
#include <string>
#include <utility>

#include "artifact/curl_library.hpp"
#include "artifact/detail.hpp"

namespace artifact {
namespace detail {
namespace {

constexpr std::string_view kServicePath = "/artifact.v1.ArtifactService/";

// An unset variable and a variable set to an empty value both give "", and callers treat them
// alike.
std::string envOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

std::string baseAddress(std::string_view addr) {
    std::string base(addr);
    if (!base.starts_with("http://") && !base.starts_with("https://")) base = "http://" + base;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

// ARTIFACT_TOKEN is consulted only when ARTIFACT_GRPC_TOKEN is unset or empty.
std::string tokenFromEnvironment() {
    std::string token = envOrEmpty("ARTIFACT_GRPC_TOKEN");
    if (token.empty()) token = envOrEmpty("ARTIFACT_TOKEN");
    return token;
}

}  // namespace detail

// Options run in order, so a later WithHTTPClient replaces an earlier one; an empty pointer here
// leaves the default to be built.
ClientOption WithHTTPClient(std::shared_ptr<HttpClient> client) {
    return [client = std::move(client)](ClientSettings& s) { s.httpClient = client; };
}

WriteOption WithMimeType(std::string mimeType) {
    return [mimeType = std::move(mimeType)](WriteRequest& r) { r.set_mime_type(mimeType); };
}

WriteOption WithDescription(std::string description) {
    return [description = std::move(description)](WriteRequest& r) { r.set_description(description); };
}

Client::Client(std::string baseAddress, std::shared_ptr<HttpClient> http, std::string token)
    : base_(std::move(baseAddress)), http_(std::move(http)), token_(std::move(token)) {}

std::string Client::endpoint(std::string_view method) const {
    return base_ + std::string(detail::kServicePath) + std::string(method);
}

// Serialises the request, posts it through unaryCall and parses the returned body into Response;
// every failure becomes a base::fail with a message that starts with a Connect code.
template <class Response, class Request>
base::Result<Response> Client::call(std::string_view method, const CallContext& ctx,
                                    const Request& request) const {
    std::string body;
    if (!request.SerializeToString(&body))
        return base::fail("internal: marshal " + request.GetTypeName() + ": message cannot be serialised");
    auto answer = detail::unaryCall(*http_, ctx, endpoint(method), std::move(body), token_);
    // Transport and server error texts can echo request data, so every occurrence of the bearer
    // token is replaced before the text leaves the client.
    if (!answer) return base::fail(detail::redact(answer.error().text(), token_));
    Response response;
    if (!response.ParseFromString(*answer))
        return base::fail("internal: unmarshal into " + response.GetTypeName() + ": invalid wire data");
    return response;
}

base::Result<WriteResponse> Client::Write(const CallContext& ctx, std::string_view filename,
                                          std::string_view content,
                                          const std::vector<WriteOption>& options) const {
    WriteRequest request;
    request.set_filename(std::string(filename));
    request.set_content(std::string(content));
    // Both environment values are read on every Write, so a change between calls takes effect on
    // the next call.
    request.set_source(detail::envOrEmpty("ARTIFACT_SOURCE"));
    request.set_user_id(detail::envOrEmpty("ARTIFACT_USER_ID"));
    // Options run after the four fields are set, so an option may overwrite any of them; empty
    // options are skipped.
    for (const auto& option : options)
        if (option) option(request);
    return call<WriteResponse>("Write", ctx, request);
}

base::Result<v1::ReadResponse> Client::Read(const CallContext& ctx, const v1::ReadRequest& request) const {
    return call<v1::ReadResponse>("Read", ctx, request);
}

base::Result<v1::DeleteResponse> Client::Delete(const CallContext& ctx,
                                                const v1::DeleteRequest& request) const {
    return call<v1::DeleteResponse>("Delete", ctx, request);
}

base::Result<v1::ListResponse> Client::List(const CallContext& ctx, const v1::ListRequest& request) const {
    return call<v1::ListResponse>("List", ctx, request);
}

base::Result<v1::PatchResponse> Client::Patch(const CallContext& ctx, const v1::PatchRequest& request) const {
    return call<v1::PatchResponse>("Patch", ctx, request);
}

base::Result<v1::ListResponse> Client::Find(const CallContext& ctx, const v1::FindRequest& request) const {
    return call<v1::ListResponse>("Find", ctx, request);
}

base::Result<std::shared_ptr<const Client>> NewClientWithAddr(std::string_view addr,
                                                              const std::vector<ClientOption>& options) {
    ClientSettings settings;
    // The environment token is read before the options run, so an option can replace it.
    settings.token = detail::tokenFromEnvironment();
    for (const auto& option : options)
        if (option) option(settings);
    if (!settings.httpClient) settings.httpClient = NewHTTP2Client();
    // A null default client is diagnosed further: when the curl library could not be opened, its
    // reason is reported; otherwise the generic message is used.
    if (!settings.httpClient) {
        std::string why;
        if (!detail::curlLibrary(&why)) return base::fail("internal: " + why);
        return base::fail("internal: the HTTP/2 client could not be created");
    }
    // The client is handed out as const, and all of its methods are const, so one shared instance
    // serves concurrent callers.
    return std::shared_ptr<const Client>(std::make_shared<Client>(
        detail::baseAddress(addr), std::move(settings.httpClient), std::move(settings.token)));
}

}  // namespace artifact
