// The request checks of the HTTP front. They keep no state and change only
// the request they are given.
#include <array>
#include <cstdint>

#include "base/utf8.hpp"
#include "server/http.hpp"

namespace server {

namespace {

// Case folding covers ASCII letters only; other bytes must match exactly.
bool startsWithIgnoreCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        char p = prefix[i];
        if (p >= 'A' && p <= 'Z') p = static_cast<char>(p - 'A' + 'a');
        if (c != p) return false;
    }
    return true;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The host part (host and port) of a URL, or nothing when it cannot be parsed.
std::optional<std::string> urlHost(std::string_view url) {
    // A control character, DEL or space makes the whole URL unparsable. The caller then treats the
    // origin as not matching.
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f || c == ' ') return std::nullopt;
    }
    const size_t colon = url.find(':');
    if (colon == 0) return std::nullopt;  // a URL cannot start with the scheme separator
    const size_t scheme = url.find("://");
    // When "://" is missing or does not follow the first colon (e.g. "null" or "mailto:x"), the
    // result is an empty host, not nothing.
    if (scheme == std::string_view::npos || scheme != colon) return std::string();  // no authority
    for (size_t i = 0; i < scheme; ++i) {
        const char c = url[i];
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        // The scheme must start with a letter and may go on with letters, digits, '+', '-' or '.'.
        if (!(alpha || (i > 0 && other))) return std::nullopt;
    }
    std::string_view authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == '[' && authority.find(']') == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(authority);
}

// Standard base64; padded requires '=' to fill the last group, unpadded forbids it.
std::optional<std::string> base64Decode(std::string_view in, bool padded) {
    // Built once: each of the 64 alphabet characters maps to its 6-bit value, and every other byte
    // maps to -1, which makes the decode fail.
    static const std::array<int8_t, 256> table = [] {
        std::array<int8_t, 256> t{};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
        return t;
    }();
    size_t pad = 0;
    // In padded mode the length must be a multiple of four, and at most two trailing '=' are
    // stripped. A third '=' stays and fails the table lookup.
    if (padded) {
        if (in.size() % 4 != 0) return std::nullopt;
        while (pad < 2 && pad < in.size() && in[in.size() - 1 - pad] == '=') ++pad;
        in.remove_suffix(pad);
    } else if (in.size() % 4 == 1) {
        return std::nullopt;
    }
    // An input leaving a final group of one character carries only 6 bits, too few for a byte, so
    // it is rejected in either mode.
    std::string out;
    out.reserve(in.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    // Each character adds 6 bits, and a byte is emitted whenever 8 or more are pending. Three
    // characters (18 bits) give two bytes, and the 2 leftover bits are dropped.
    for (char ch : in) {
        const int v = table[static_cast<unsigned char>(ch)];
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // A final group of one character cannot hold a byte.
    if (in.size() % 4 == 1) return std::nullopt;
    return out;
}

}  // namespace

// GET, HEAD and OPTIONS always pass. If Sec-Fetch-Site is present, it alone decides. Without it, a
// request with no Origin passes. Otherwise the host part of Origin must equal the Host header
// exactly, including case and any port.
std::optional<std::string> crossOriginRefusal(std::string_view method, const mcp::HttpHeaders& headers) {
    if (method == "GET" || method == "HEAD" || method == "OPTIONS") return std::nullopt;
    if (const std::string* site = headers.find("Sec-Fetch-Site")) {
        if (*site == "same-origin" || *site == "none") return std::nullopt;
        return "cross-origin request detected from Sec-Fetch-Site header";
    }
    const std::string* origin = headers.find("Origin");
    if (!origin) return std::nullopt;
    const std::string* host = headers.find("Host");
    auto originHost = urlHost(*origin);
    if (originHost && host && *originHost == *host) return std::nullopt;
    return "cross-origin request detected, and/or browser is out of date: Sec-Fetch-Site is missing, and "
           "Origin "
           "does not match Host";
}

// Accepts only a value that starts with "=?base64?" and ends with "?=". The inner text is decoded
// as padded base64 first, then as unpadded. The decoded bytes must be valid UTF-8, or the result
// is nothing.
std::optional<std::string> decodeBase64Header(std::string_view value) {
    constexpr std::string_view open = "=?base64?";
    constexpr std::string_view close = "?=";
    if (value.size() < open.size() + close.size() || value.substr(0, open.size()) != open ||
        value.substr(value.size() - close.size()) != close) {
        return std::nullopt;
    }
    const std::string_view inner = value.substr(open.size(), value.size() - open.size() - close.size());
    auto decoded = base64Decode(inner, true);
    if (!decoded) decoded = base64Decode(inner, false);
    if (!decoded || !base::validUtf8(*decoded)) return std::nullopt;
    return decoded;
}

void decodeMCPHeaders(mcp::HttpHeaders& headers) {
    // Header names match the prefix case-insensitively. Each value that decodes is replaced in
    // place; values that do not decode stay as they were.
    for (auto& [name, value] : headers.fields()) {
        if (!startsWithIgnoreCase(name, "mcp-")) continue;
        if (auto text = decodeBase64Header(value)) value = std::move(*text);
    }
}

// A bracketed host must be exactly "::1", followed by nothing or by ':' and a port. An unbracketed
// host may have one colon, which splits off a port; two or more colons are refused.
bool loopbackHost(std::string_view host) {
    std::string_view name = host;
    if (!name.empty() && name.front() == '[') {
        const size_t close = name.find(']');
        if (close == std::string_view::npos) return false;
        std::string_view rest = name.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return false;
        name = name.substr(1, close - 1);
        return name == "::1";
    }
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos) {
        if (name.find(':', colon + 1) != std::string_view::npos) return false;  // bare IPv6 needs brackets
        name = name.substr(0, colon);
    }
    const std::string n = lower(name);
    // "localhost" matches in any letter case once any port is stripped.
    if (n == "localhost") return true;
    // 127.0.0.0/8 in dotted-decimal form.
    if (n.rfind("127.", 0) != 0) return false;
    int parts = 0;
    size_t i = 0;
    while (i <= n.size()) {
        const size_t dot = n.find('.', i);
        const std::string_view part =
            std::string_view(n).substr(i, dot == std::string::npos ? n.size() - i : dot - i);
        if (part.empty() || part.size() > 3) return false;
        int v = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        if (v > 255) return false;
        ++parts;
        if (dot == std::string::npos) break;
        i = dot + 1;
    }
    return parts == 4;
}

}  // namespace server
