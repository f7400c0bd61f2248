// The request checks of the HTTP front: cross-origin refusal, base64-marked
// Mcp- header values and loopback Host names.
#include <gtest/gtest.h>

#include "server/http.hpp"

namespace {

// Refusal sent when Sec-Fetch-Site is absent and Origin does not match Host.
const char* kOriginMessage =
    "cross-origin request detected, and/or browser is out of date: Sec-Fetch-Site is missing, and Origin "
    "does "
    "not match Host";
// Refusal sent when Sec-Fetch-Site reports a site other than same-origin or none.
const char* kSiteMessage = "cross-origin request detected from Sec-Fetch-Site header";

// Fields are added in order through add, so repeated names such as the two Mcp-Method entries stay
// separate.
mcp::HttpHeaders headers(std::initializer_list<std::pair<const char*, const char*>> fields) {
    mcp::HttpHeaders h;
    for (const auto& [name, value] : fields) h.add(name, value);
    return h;
}

TEST(CrossOrigin, Table) {
    struct Case {
        const char* name;
        const char* method;
        mcp::HttpHeaders headers;
        const char* refusal;  // null: passes
    };
    // Without Sec-Fetch-Site, the Origin's host and port must equal Host, ignoring scheme, path,
    // query and user info. A null, unparsable or control-character Origin is refused, and a
    // missing one passes. When Sec-Fetch-Site is present it alone decides, and only same-origin
    // and none pass. GET, HEAD and OPTIONS pass even cross-site, and header names match in any
    // case.
    const Case cases[] = {
        {"foreign Origin, no Sec-Fetch-Site", "POST", headers({{"Host", "a:1"}, {"Origin", "http://b:1"}}),
         kOriginMessage},
        {"Origin port differs", "POST", headers({{"Host", "a:1"}, {"Origin", "http://a:2"}}), kOriginMessage},
        {"Origin matches Host", "POST", headers({{"Host", "a:1"}, {"Origin", "https://a:1/path?q"}}),
         nullptr},
        {"Origin with user info", "POST", headers({{"Host", "a:1"}, {"Origin", "http://u@a:1"}}), nullptr},
        {"Origin null", "POST", headers({{"Host", "a:1"}, {"Origin", "null"}}), kOriginMessage},
        {"Origin unparsable", "POST", headers({{"Host", "[::1]:1"}, {"Origin", "http://[::1:1"}}),
         kOriginMessage},
        {"Origin with control character", "POST", headers({{"Host", "a"}, {"Origin", "http://a\x01"}}),
         kOriginMessage},
        {"no Origin", "POST", headers({{"Host", "a:1"}}), nullptr},
        {"cross-site whatever the Origin", "POST",
         headers({{"Host", "a:1"}, {"Origin", "http://a:1"}, {"Sec-Fetch-Site", "cross-site"}}),
         kSiteMessage},
        {"same-site is refused", "DELETE", headers({{"Sec-Fetch-Site", "same-site"}}), kSiteMessage},
        {"same-origin passes", "POST",
         headers({{"Origin", "http://evil"}, {"Sec-Fetch-Site", "same-origin"}}), nullptr},
        {"none passes", "PUT", headers({{"Sec-Fetch-Site", "none"}}), nullptr},
        {"GET with foreign Origin", "GET", headers({{"Host", "a"}, {"Origin", "http://b"}}), nullptr},
        {"HEAD cross-site", "HEAD", headers({{"Sec-Fetch-Site", "cross-site"}}), nullptr},
        {"OPTIONS cross-site", "OPTIONS", headers({{"Sec-Fetch-Site", "cross-site"}}), nullptr},
        {"header names in any case", "POST", headers({{"host", "a"}, {"ORIGIN", "http://b"}}),
         kOriginMessage},
    };
    for (const auto& c : cases) {
        auto refusal = server::crossOriginRefusal(c.method, c.headers);
        if (c.refusal) {
            ASSERT_TRUE(refusal.has_value()) << c.name;
            EXPECT_EQ(*refusal, c.refusal) << c.name;
        } else {
            EXPECT_FALSE(refusal.has_value()) << c.name << ": " << *refusal;
        }
    }
}

TEST(DecodeBase64Header, Table) {
    struct Case {
        const char* value;
        const char* decoded;  // null: fails
    };
    // A value decodes only inside exactly "=?base64?" and "?=" in lower case. Padding is optional,
    // but only at the end and no more than needed. A lone leftover character or bytes that are not
    // UTF-8 fail, and an empty body decodes to an empty string.
    const Case cases[] = {
        {"=?base64?dG9vbHMvY2FsbA==?=", "tools/call"},
        {"=?base64?dG9vbHMvY2FsbA?=", "tools/call"},
        {"=?base64?IHBhZGRlZCA=?=", " padded "},
        {"=?base64?w6TDtsO8?=", "\xc3\xa4\xc3\xb6\xc3\xbc"},
        {"=?base64?"
         "?=",
         ""},
        {"=?base64?!!!?=", nullptr},
        {"=?base64?SGVs!!!bG8=?=", nullptr},
        {"=?base64?/w==?=", nullptr},        // 0xFF is not UTF-8
        {"=?base64?A?=", nullptr},           // one character holds no byte
        {"=?base64?dG9v=bHM?=", nullptr},    // padding inside
        {"=?base64?dG9vbHM===?=", nullptr},  // too much padding
        {"=?base64?dG9vbHMvY2FsbA==", nullptr},
        {"dG9vbHMvY2FsbA==?=", nullptr},
        {"=?BASE64?dG9vbHM=?=", nullptr},
        {"=?base64?=", nullptr},  // shorter than both markers
        {"tools/call", nullptr},
    };
    for (const auto& c : cases) {
        auto decoded = server::decodeBase64Header(c.value);
        if (c.decoded) {
            ASSERT_TRUE(decoded.has_value()) << c.value;
            EXPECT_EQ(*decoded, c.decoded) << c.value;
        } else {
            EXPECT_FALSE(decoded.has_value()) << c.value << " gave " << *decoded;
        }
    }
}

TEST(DecodeMCPHeaders, DecodesOnlyMarkedValuesOfMcpHeaders) {
    // Only names starting with Mcp-, in any letter case, are decoded, so X-Mcp-Method keeps its
    // marked value. A value that fails to decode stays as written rather than being removed.
    auto h = headers({{"Mcp-Method", "=?base64?dG9vbHMvY2FsbA==?="},
                      {"mcp-name", "=?base64?Z2VuZXJhdGVfYmFyY29kZQ?="},
                      {"MCP-Param-Text", "=?base64?!!!?="},
                      {"Mcp-Param-Raw", "=?base64?/w==?="},
                      {"Mcp-Plain", "tools/list"},
                      {"X-Mcp-Method", "=?base64?dG9vbHMvY2FsbA==?="},
                      {"Mcp-Method",
                       "=?base64?"
                       "?="}});
    server::decodeMCPHeaders(h);
    const std::vector<mcp::HttpHeaders::Field> want = {
        {"Mcp-Method", "tools/call"},
        {"mcp-name", "generate_barcode"},
        {"MCP-Param-Text", "=?base64?!!!?="},
        {"Mcp-Param-Raw", "=?base64?/w==?="},
        {"Mcp-Plain", "tools/list"},
        {"X-Mcp-Method", "=?base64?dG9vbHMvY2FsbA==?="},
        {"Mcp-Method", ""},
    };
    EXPECT_EQ(h.fields(), want);
}

TEST(LoopbackHost, Table) {
    for (const char* host : {"localhost", "LOCALHOST:8080", "127.0.0.1", "127.0.0.1:1", "127.255.0.9:80",
                             "[::1]", "[::1]:8080"}) {
        EXPECT_TRUE(server::loopbackHost(host)) << host;
    }
    for (const char* host :
         {"", "evil.example.com", "localhost.evil.com", "127.0.0.1.evil.com", "127.0.0", "128.0.0.1", "::1",
          "[::2]:80", "[::1]x", "0.0.0.0:80", "10.0.0.1", "127.0.0.256"}) {
        EXPECT_FALSE(server::loopbackHost(host)) << host;
    }
}

}  // namespace
