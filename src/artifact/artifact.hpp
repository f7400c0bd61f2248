// Client for the artifact store, the makers' file-storage service, reached by
// the Connect RPC protocol (unary calls, binary Protocol Buffers) over HTTP/2.
// One client is created at start-up and shared by every tool call; it is safe
// for concurrent use and keeps its HTTP/2 connections open between calls.
//
// Typical use:
//
//   auto client = artifact::NewClientWithAddr(address);      // sends nothing yet
//   ...
//   artifact::CallContext ctx{.deadline = std::nullopt, .cancelFlag = request.cancelFlag};
//   auto saved = (*client)->Write(ctx, "barcode_qr.svg", bytes,
//                                 {artifact::WithMimeType("image/svg+xml"),
//                                  artifact::WithDescription("Generated qr barcode")});
//   if (saved) use(saved->id()); else report(saved.error().message);
//
// Error messages have the form "<connect code>: <detail>", for example
// "unavailable: Failed to connect to 127.0.0.1 port 9 ...", "permission_denied:
// quota exceeded" or "canceled: context canceled". The bearer token never
// appears in them.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "artifact/artifact.pb.h"
#include "base/result.hpp"

namespace artifact {

using v1::WriteRequest;
using v1::WriteResponse;

// What a call runs under: an optional deadline and an optional flag that
// another thread sets to cancel the call. A cancelled call ends promptly with
// a "canceled" error; a call past its deadline with "deadline_exceeded".
struct CallContext {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::shared_ptr<const std::atomic<bool>> cancelFlag;

    bool cancelled() const { return cancelFlag && cancelFlag->load(); }
};

// A failed call, named by one of the Connect protocol's error codes
// ("canceled", "unavailable", "permission_denied", ...) with a detail text.
struct RpcError {
    std::string code;
    std::string message;

    // "code: message", or only the code when there is no message.
    std::string text() const;
};

struct Header {
    std::string name;  // as sent; responses give names in lower case
    std::string value;
};

struct HttpRequest {
    std::string url;
    std::vector<Header> headers;
    std::string body;
};

struct HttpResponse {
    int status = 0;
    std::vector<Header> headers;
    std::string body;
};

// The HTTP client under the RPC calls. post() sends one POST and waits for the
// whole response, the context's deadline or its cancellation; a failure to
// get a response at all is an RpcError ("unavailable", "canceled",
// "deadline_exceeded"). Implementations must be safe for concurrent use.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual base::Result<HttpResponse, RpcError> post(const CallContext& ctx, const HttpRequest& request) = 0;
};

// The default HTTP client: libcurl, HTTP/2 without TLS from the first byte
// for http:// addresses, HTTP/2 over TLS (verified against the system's
// trusted roots) for https:// addresses, connections kept and reused, no
// time limit of its own.
std::shared_ptr<HttpClient> NewHTTP2Client();

// Settings that options adjust before the client is built.
struct ClientSettings {
    std::shared_ptr<HttpClient> httpClient;  // empty: NewHTTP2Client()
    std::string token;                       // empty: no Authorization header
};
using ClientOption = std::function<void(ClientSettings&)>;

// Uses the given HTTP client instead of the default one.
ClientOption WithHTTPClient(std::shared_ptr<HttpClient> client);

// Adjusts a WriteRequest before it is sent.
using WriteOption = std::function<void(WriteRequest&)>;
WriteOption WithMimeType(std::string mimeType);
WriteOption WithDescription(std::string description);

class Client {
public:
    // Saves one file. The request carries filename, content, and the current
    // values of ARTIFACT_SOURCE and ARTIFACT_USER_ID, then the options in
    // order. Returns the store's answer (its id names the artifact) or the
    // call's error.
    base::Result<WriteResponse> Write(const CallContext& ctx, std::string_view filename,
                                      std::string_view content,
                                      const std::vector<WriteOption>& options = {}) const;

    // The service's other methods, sent as given (the program uses only Write).
    base::Result<v1::ReadResponse> Read(const CallContext& ctx, const v1::ReadRequest& request) const;
    base::Result<v1::DeleteResponse> Delete(const CallContext& ctx, const v1::DeleteRequest& request) const;
    base::Result<v1::ListResponse> List(const CallContext& ctx, const v1::ListRequest& request) const;
    base::Result<v1::PatchResponse> Patch(const CallContext& ctx, const v1::PatchRequest& request) const;
    base::Result<v1::ListResponse> Find(const CallContext& ctx, const v1::FindRequest& request) const;

    // The address a method is called at: the base address followed by
    // "/artifact.v1.ArtifactService/<method>".
    std::string endpoint(std::string_view method) const;

    Client(std::string baseAddress, std::shared_ptr<HttpClient> http, std::string token);

private:
    template <class Response, class Request>
    base::Result<Response> call(std::string_view method, const CallContext& ctx,
                                const Request& request) const;

    std::string base_;
    std::shared_ptr<HttpClient> http_;
    std::string token_;
};

// Builds a client for the store at addr: "host:port" (plain HTTP/2), or a
// full "http://..." or "https://..." address; trailing slashes are dropped.
// The token is ARTIFACT_GRPC_TOKEN, or ARTIFACT_TOKEN when that is empty.
// Nothing is sent here; any address text is accepted and a bad one shows on
// the first call.
base::Result<std::shared_ptr<const Client>> NewClientWithAddr(std::string_view addr,
                                                              const std::vector<ClientOption>& options = {});

}  // namespace artifact
