// Feeds arbitrary header values to the Mcp- header decoding and the
// cross-origin check. A decoded value must be valid UTF-8 and must encode
// back to what was inside the markers (up to padding).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "server/http.hpp"

namespace {

std::string encode(std::string_view bytes) {
    static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += {table[(v >> 18) & 63], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
    }
    if (bytes.size() - i == 1) {
        const unsigned v = p[i] << 16;
        out += {table[(v >> 18) & 63], table[(v >> 12) & 63]};
    } else if (bytes.size() - i == 2) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8);
        out += {table[(v >> 18) & 63], table[(v >> 12) & 63], table[(v >> 6) & 63]};
    }
    return out;
}

std::string withoutPadding(std::string_view s) {
    while (!s.empty() && s.back() == '=') s.remove_suffix(1);
    return std::string(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (auto decoded = server::decodeBase64Header(input)) {
        if (!base::validUtf8(*decoded)) __builtin_trap();
        const std::string_view inner = input.substr(9, input.size() - 11);
        // Bits beyond the last whole byte may differ; compare whole groups only.
        const std::string again = encode(*decoded);
        const std::string original = withoutPadding(inner);
        if (again.size() != original.size()) __builtin_trap();
        if (again.substr(0, again.size() / 4 * 4) != original.substr(0, original.size() / 4 * 4))
            __builtin_trap();
    }

    // The same bytes as marked values, split into headers at line feeds.
    mcp::HttpHeaders headers;
    std::string_view rest = input;
    int n = 0;
    while (!rest.empty() && n < 16) {
        const size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            headers.add("Mcp-Value", "=?base64?" + std::string(line) + "?=");
        } else {
            headers.add(std::string(line.substr(0, colon)), std::string(line.substr(colon + 1)));
        }
        ++n;
    }
    const size_t before = headers.fields().size();
    server::decodeMCPHeaders(headers);
    if (headers.fields().size() != before) __builtin_trap();
    for (const char* method : {"GET", "POST"}) {
        auto refusal = server::crossOriginRefusal(method, headers);
        if (refusal && std::string_view(method) == "GET") __builtin_trap();
    }
    (void)server::loopbackHost(input);
    return 0;
}
