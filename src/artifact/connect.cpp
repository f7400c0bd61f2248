// The Connect protocol's unary form with the binary encoding: request
// headers, the timeout header and the reading of error bodies.
#include <algorithm>
#include <array>
#include <cctype>
#include <nlohmann/json.hpp>
#include <string>

#include "artifact/detail.hpp"
#include "version/version.hpp"

namespace artifact {

// For example, {"canceled", "context canceled"} gives "canceled: context canceled", and an empty
// message gives just "canceled".
std::string RpcError::text() const {
    return message.empty() ? code : code + ": " + message;
}

namespace detail {
namespace {

constexpr std::string_view kProtoContentType = "application/proto";

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The media type of a Content-Type value, without parameters and blanks, in lower case.
std::string mediaType(std::string_view value) {
    // " Application/Proto ; charset=x" becomes "application/proto"; a value with no ';' is kept
    // whole before trimming.
    value = value.substr(0, value.find(';'));
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    std::string out(value);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string jsonQuoted(std::string_view s) {
    // Invalid UTF-8 is replaced rather than thrown on, so any header text can appear in an error
    // message; "abc" becomes "\"abc\"".
    return nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// The first case-insensitive match wins; the returned pointer stays valid only while the vector is
// unchanged.
const std::string* findHeader(const std::vector<Header>& headers, std::string_view name) {
    for (const auto& h : headers)
        if (equalsIgnoreCase(h.name, name)) return &h.value;
    return nullptr;
}

bool isConnectCode(std::string_view code) {
    static constexpr std::array<std::string_view, 16> codes{
        "canceled",       "unknown",           "invalid_argument",   "deadline_exceeded",   "not_found",
        "already_exists", "permission_denied", "resource_exhausted", "failed_precondition", "aborted",
        "out_of_range",   "unimplemented",     "internal",           "unavailable",         "data_loss",
        "unauthenticated"};
    // The comparison is exact and case-sensitive, so "Canceled" is not accepted as a code.
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Used only when the error body carries no known code; for example, 404 maps to "unimplemented",
// and 500 or any unlisted status maps to "unknown".
std::string codeForHttpStatus(int status) {
    switch (status) {
        case 400:
            return "internal";
        case 401:
            return "unauthenticated";
        case 403:
            return "permission_denied";
        case 404:
            return "unimplemented";
        case 429:
        case 502:
        case 503:
        case 504:
            return "unavailable";
        default:
            return "unknown";
    }
}

RpcError errorFromResponse(const HttpResponse& response) {
    RpcError fallback{codeForHttpStatus(response.status), "HTTP status " + std::to_string(response.status)};
    // With exceptions off, a body that is not JSON yields a non-object value, so the fallback
    // "code: HTTP status N" is used.
    const auto body = nlohmann::json::parse(response.body, nullptr, /*allow_exceptions=*/false);
    if (!body.is_object()) return fallback;
    RpcError err;
    const auto message = body.find("message");
    if (message != body.end() && message->is_string()) err.message = message->get<std::string>();
    const auto code = body.find("code");
    // A missing or unknown code takes the status-derived code, and the status text fills the
    // message only when the body gave none; for example, 503 with {"code":"x","message":"m"} gives
    // "unavailable: m".
    if (code != body.end() && code->is_string() && isConnectCode(code->get_ref<const std::string&>())) {
        err.code = code->get<std::string>();
    } else {
        err.code = fallback.code;
        if (err.message.empty()) err.message = fallback.message;
    }
    return err;
}

std::string timeoutHeaderValue(std::chrono::steady_clock::duration remaining) {
    // The cap keeps the value at no more than ten digits.
    constexpr long long kMax = 9'999'999'999LL;
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(remaining).count();
    // A remainder under one millisecond truncates to 0 and is sent as 1, so a live deadline never
    // reads as zero.
    return std::to_string(std::clamp(ms, 1LL, kMax));
}

std::string redact(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    static constexpr std::string_view kMark = "[redacted]";
    // Each search resumes after the inserted mark, so the mark is not rescanned; for example,
    // secret "abc" in "xabcabc" gives "x[redacted][redacted]".
    for (auto pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos + kMark.size()))
        text.replace(pos, secret.size(), kMark);
    return text;
}

base::Result<std::string, RpcError> unaryCall(HttpClient& http, const CallContext& ctx,
                                              const std::string& url, std::string body,
                                              const std::string& token) {
    // A call cancelled before it starts fails without building or sending anything.
    if (ctx.cancelled()) return base::fail(RpcError{"canceled", "context canceled"});

    HttpRequest req;
    req.url = url;
    req.body = std::move(body);
    req.headers = {
        {"Content-Type", std::string(kProtoContentType)},
        {"Connect-Protocol-Version", "1"},
        {"User-Agent", std::string("zorvan-barcode-server/") + version::Version},
    };
    if (ctx.deadline) {
        const auto remaining = *ctx.deadline - std::chrono::steady_clock::now();
        // A deadline that has already passed fails here instead of sending a call that cannot
        // finish in time.
        if (remaining <= std::chrono::steady_clock::duration::zero())
            return base::fail(RpcError{"deadline_exceeded", "context deadline exceeded"});
        req.headers.push_back({"Connect-Timeout-Ms", timeoutHeaderValue(remaining)});
    }
    // Authentication runs as the last step before sending and leaves an
    // Authorization header that is already there alone.
    if (!token.empty() && !findHeader(req.headers, "Authorization"))
        req.headers.push_back({"Authorization", "Bearer " + token});

    auto sent = http.post(ctx, req);
    // Transport errors such as unavailable, canceled or deadline_exceeded pass through unchanged.
    if (!sent) return base::fail(std::move(sent).error());
    HttpResponse& res = *sent;
    // Every status other than 200, including other 2xx codes, is read as a Connect error body.
    if (res.status != 200) return base::fail(errorFromResponse(res));

    const std::string* contentType = findHeader(res.headers, "Content-Type");
    // A missing Content-Type is reported as "" in the message.
    if (!contentType || mediaType(*contentType) != kProtoContentType)
        return base::fail(
            RpcError{"internal", "invalid content-type: " + jsonQuoted(contentType ? *contentType : "") +
                                     "; expecting \"application/proto\""});
    // An empty Content-Encoding or "identity" (in any case) is accepted; any other value fails
    // because the body cannot be decoded.
    if (const std::string* enc = findHeader(res.headers, "Content-Encoding");
        enc && !enc->empty() && !equalsIgnoreCase(*enc, "identity"))
        return base::fail(RpcError{"internal", "unknown compression " + jsonQuoted(*enc)});
    return std::move(res.body);
}

}  // namespace detail
}  // namespace artifact
