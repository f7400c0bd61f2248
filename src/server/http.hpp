// The HTTP front: the checks in front of the MCP transports (cross-origin
// refusal, loopback Host names, base64-marked Mcp- header values) and the
// HTTP server serving /mcp and /sse.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "mcp/mcp.hpp"

namespace server {

// The refusal message for a state-changing cross-origin request, or nothing
// when the request may pass.
std::optional<std::string> crossOriginRefusal(std::string_view method, const mcp::HttpHeaders& headers);

// The text of a "=?base64?...?=" value (standard base64 with or without
// padding, decoding to UTF-8), or nothing.
std::optional<std::string> decodeBase64Header(std::string_view value);

// Replaces every base64-marked value of an Mcp- header by its text; other
// values stay as they are.
void decodeMCPHeaders(mcp::HttpHeaders& headers);

// Whether a Host header value names this computer's loopback interface
// (localhost, 127.0.0.0/8 or ::1, with or without a port).
bool loopbackHost(std::string_view host);

class HTTPServer {
public:
    virtual ~HTTPServer() = default;
    // Listens on the address and serves until the listener fails; returns
    // only with that failure.
    virtual base::Status listenAndServe() = 0;
};

// The HTTP front for a listen address such as ":8080" or "127.0.0.1:8080":
// Streamable HTTP at /mcp with s, server-sent events at /sse with legacy.
// Both instances must outlive the server.
std::unique_ptr<HTTPServer> newHTTPServer(std::string addr, mcp::Server& s, mcp::Server& legacy);

}  // namespace server
