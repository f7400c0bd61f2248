// Internal helpers of the payload writers and parser. Not part of the facade;
// declared here so the unit tests can reach them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qrformats/qrformats.hpp"

namespace qrformats::detail {

// --- text helpers (text.cpp) ------------------------------------------------

// Unicode simple case mapping rune by rune; invalid bytes become U+FFFD.
// ASCII-only text takes a fast path and is mapped byte for byte; other text
// loads the C library's UTF-8 case tables, which is slow: writers only.
std::string toUpper(std::string_view s);
std::string toLower(std::string_view s);

// Case mapping for comparing with ASCII names and prefixes: the same result
// as the full mapping wherever that result is ASCII (including the dotless
// i, long s, dotted capital I and Kelvin sign); other bytes are copied.
std::string keyUpper(std::string_view s);
std::string keyLower(std::string_view s);

// ASCII case-insensitive comparison (the keys compared this way are ASCII).
bool equalFoldAscii(std::string_view a, std::string_view b);
bool hasPrefixFold(std::string_view s, std::string_view prefix);

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);
std::string removeChars(std::string_view s, std::string_view chars);

// URL query component escaping: A-Z a-z 0-9 - _ . ~ stay, space becomes '+',
// every other byte %XX with upper-case hex digits.
std::string queryEscape(std::string_view s);

// Name-sorted "name=value&..." with both sides query-escaped.
std::string encodeQuery(std::vector<std::pair<std::string, std::string>> params);

// Percent-decoding; nullopt on a '%' not followed by two hex digits. With
// plusAsSpace a '+' decodes to a space, otherwise it stays.
std::optional<std::string> percentDecode(std::string_view s, bool plusAsSpace);

// Parsed query string: the parameters in order of appearance. nullopt when
// the query is malformed (a bad escape or a semicolon in a pair).
std::optional<std::vector<std::pair<std::string, std::string>>> parseQuery(std::string_view q);

// printf-like number texts: "%f" (six decimals), "%.2f", and the shortest
// round-trip "%g" form (exponent form below 1e-4 and from 1e+06 on).
std::string formatFixed(double v, int decimals);
std::string formatShortest(double v);

// --- writers (writers.cpp) ------------------------------------------------

std::string escapeWifi(std::string_view s);
std::string escapeText(std::string_view s);
std::string paramValue(std::string_view v);
void writeDateTime(std::string& b, std::string_view property, std::string_view value,
                   std::string_view timezone);

// --- parser (parser.cpp) ----------------------------------------------------

struct contentLine {
    std::string name;
    std::string params;
    std::string value;
};

Parsed parseEPC(std::string_view t);
Parsed parseWifi(std::string_view body);
Parsed parseGeo(std::string_view body);
Parsed parseSMS(std::string_view t);
Parsed parseMailto(std::string_view body);
Parsed parseCrypto(std::string_view scheme, std::string_view rest);
FieldMap parseVCardFields(std::string_view t);
FieldMap parseEventFields(std::string_view t);

std::vector<contentLine> contentLines(std::string_view t);
std::string param(std::string_view params, std::string_view key);
std::string unescapeBackslash(std::string_view s);
std::vector<std::string> splitEscaped(std::string_view s, char sep);
// Position of the first c outside double quotes, or -1.
long indexUnquoted(std::string_view s, char c);

}  // namespace qrformats::detail
