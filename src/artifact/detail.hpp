// Internals of the artifact client, visible to its unit tests.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "artifact/artifact.hpp"

namespace artifact::detail {

// "host:port" -> "http://host:port"; an http:// or https:// address is kept.
// Trailing slashes are removed.
std::string baseAddress(std::string_view addr);

// ARTIFACT_GRPC_TOKEN, or ARTIFACT_TOKEN when that is empty or unset.
std::string tokenFromEnvironment();

// The value of Connect-Timeout-Ms for the time left until a deadline: whole
// milliseconds, at least 1, at most ten digits.
std::string timeoutHeaderValue(std::chrono::steady_clock::duration remaining);

// True for the sixteen error codes of the Connect protocol.
bool isConnectCode(std::string_view code);

// The code a non-200 status stands for when the body holds no usable error.
std::string codeForHttpStatus(int status);

// The error of a non-200 response, from its JSON error body when it has one.
RpcError errorFromResponse(const HttpResponse& response);

// The value of a header, found case-insensitively; nullptr when absent.
const std::string* findHeader(const std::vector<Header>& headers, std::string_view name);

// One unary call: POSTs body to url with the protocol's headers (and the
// bearer token unless the request already has an Authorization header) and
// returns the response message bytes, or the call's error.
base::Result<std::string, RpcError> unaryCall(HttpClient& http, const CallContext& ctx,
                                              const std::string& url, std::string body,
                                              const std::string& token);

// Replaces every occurrence of secret in text.
std::string redact(std::string text, const std::string& secret);

}  // namespace artifact::detail
