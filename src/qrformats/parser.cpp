// The payload parser: classifies decoded text and splits known payloads
// into named fields.
#include <array>
#include <string>

#include "base/utf8.hpp"
#include "qrformats/detail.hpp"
#include "qrformats/qrformats.hpp"

namespace qrformats {

namespace detail {

namespace {

constexpr std::array<std::string_view, 5> kCryptoSchemes = {"bitcoin", "ethereum", "solana", "dogecoin",
                                                            "litecoin"};

// Empty values never create a key, so a field that is absent and one given as empty text look the
// same to callers; a later non-empty value overwrites an earlier one under the same name.
void setIfNotEmpty(FieldMap& fields, const char* name, std::string_view value) {
    if (!value.empty()) fields[name] = std::string(value);
}

// Case-sensitive; substr clamps to the size, so an s shorter than prefix simply compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Splits s at the first sep: (before, after); after is empty without sep.
std::pair<std::string_view, std::string_view> cut(std::string_view s, char sep) {
    const size_t i = s.find(sep);
    if (i == std::string_view::npos) return {s, {}};
    // Only the first sep splits: cut("a?b?c", '?') gives ("a", "b?c").
    return {s.substr(0, i), s.substr(i + 1)};
}

// Always returns at least one piece: an empty s gives one empty piece, "a,,b" gives "a", "", "b",
// and a trailing sep adds a trailing empty piece.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    while (true) {
        const size_t i = s.find(sep);
        if (i == std::string_view::npos) break;
        out.push_back(s.substr(0, i));
        s.remove_prefix(i + 1);
    }
    out.push_back(s);
    return out;
}

// Percent-decoding where '+' stays; the raw text when an escape is bad.
std::string decodeOrRaw(std::string_view s) {
    // With plusAsSpace false, "a+b" keeps its plus; a bad escape such as "50%" leaves the whole
    // text undecoded instead of returning a partial result.
    auto d = percentDecode(s, false);
    return d ? *d : std::string(s);
}

// Strips every leading and trailing double quote, not one matched pair: three quotes around x on
// the left and one on the right still give "x"; inner quotes remain.
std::string trimQuotes(std::string_view s) {
    while (!s.empty() && s.front() == '"') s.remove_prefix(1);
    while (!s.empty() && s.back() == '"') s.remove_suffix(1);
    return std::string(s);
}

}  // namespace

// Each '"' flips the quoted state and there is no escape for quotes, so an unbalanced quote hides
// every later c. Example: in a";"b;c with c = ';' the semicolon at 2 is inside quotes and 5 is
// returned.
long indexUnquoted(std::string_view s, char c) {
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"') {
            quoted = !quoted;
        } else if (s[i] == c && !quoted) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// Backslash pairs are copied whole into the current piece, so a\;b;c splits into a\;b and c;
// callers run unescapeBackslash on each piece afterwards. A lone final backslash is an ordinary
// character. There is always at least one piece, which parseVCardFields relies on for pieces[0].
std::vector<std::string> splitEscaped(std::string_view s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\' && i + 1 < s.size()) {
            cur += c;
            cur += s[i + 1];
            ++i;
        } else if (c == sep) {
            out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(std::move(cur));
    return out;
}

std::string unescapeBackslash(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // \n and \N become a newline and any other escaped character is kept literally (\; gives
        // ;, a doubled backslash gives one); a lone backslash at the end is kept.
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char next = s[i + 1];
            out += (next == 'n' || next == 'N') ? '\n' : next;
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<contentLine> contentLines(std::string_view t) {
    // CRLF is normalised first so lines split on '\n' alone; a lone CR stays in the text.
    const std::string text = replaceAll(t, "\r\n", "\n");
    std::vector<std::string> lines;
    for (std::string_view l : split(text, '\n')) {
        // Unfolding: a line starting with a space or tab continues the previous line, minus that
        // one whitespace character. The first line is never a continuation, and empty lines start
        // new lines that are dropped below for having no colon.
        if (!lines.empty() && !l.empty() && (l.front() == ' ' || l.front() == '\t')) {
            lines.back().append(l.substr(1));
        } else {
            lines.emplace_back(l);
        }
    }
    std::vector<contentLine> out;
    for (const std::string& line : lines) {
        // The colon is searched outside quotes, so in ORGANIZER;CN="A: B":mailto:x the split falls
        // after the closing quote; lines with no unquoted colon are skipped.
        const long k = indexUnquoted(line, ':');
        if (k < 0) continue;
        const std::string_view head = std::string_view(line).substr(0, static_cast<size_t>(k));
        const long p = indexUnquoted(head, ';');
        contentLine cl;
        if (p < 0) {
            // Only the name is upper-cased, so property names compare as ASCII keys; params keep
            // their case and are matched later through param.
            cl.name = keyUpper(head);
        } else {
            cl.name = keyUpper(head.substr(0, static_cast<size_t>(p)));
            cl.params = std::string(head.substr(static_cast<size_t>(p) + 1));
        }
        // The value is everything after the colon, further colons included, and is not trimmed.
        cl.value = line.substr(static_cast<size_t>(k) + 1);
        out.push_back(std::move(cl));
    }
    return out;
}

// Walks the ';'-separated params outside quotes; the first segment whose name equals key ignoring
// ASCII case wins. Example: "TZID=Europe/Berlin;VALUE=DATE" with key "value" returns "DATE". A
// segment without '=' matches with an empty value; no match gives "".
std::string param(std::string_view params, std::string_view key) {
    while (true) {
        const long i = indexUnquoted(params, ';');
        const std::string_view segment = i < 0 ? params : params.substr(0, static_cast<size_t>(i));
        const auto [name, value] = cut(segment, '=');
        if (equalFoldAscii(name, key)) return trimQuotes(value);
        if (i < 0) break;
        params.remove_prefix(static_cast<size_t>(i) + 1);
    }
    return {};
}

Parsed parseEPC(std::string_view t) {
    const std::string text = replaceAll(t, "\r\n", "\n");
    const std::vector<std::string_view> raw = split(text, '\n');
    auto line = [&raw](size_t i) { return i < raw.size() ? base::trimSpace(raw[i]) : std::string(); };

    Parsed p{"epc", {}};
    auto& f = p.Fields;
    setIfNotEmpty(f, "bic", line(4));
    setIfNotEmpty(f, "name", line(5));
    setIfNotEmpty(f, "iban", line(6));
    const std::string amount = line(7);
    // "EUR12.50" gives currency "EUR" and amount "12.50"; a line of three characters or fewer sets
    // neither field.
    if (amount.size() > 3) {
        f["currency"] = amount.substr(0, 3);
        f["amount"] = amount.substr(3);
    }
    setIfNotEmpty(f, "purpose", line(8));
    const std::string structured = line(9);
    if (!structured.empty()) {
        f["reference"] = structured;
    } else {
        setIfNotEmpty(f, "reference", line(10));
    }
    setIfNotEmpty(f, "note", line(11));
    // iban_valid is added only when an IBAN line was present and non-empty.
    if (auto it = f.find("iban"); it != f.end()) f["iban_valid"] = ValidIBAN(it->second) ? "true" : "false";
    return p;
}

// Example: "S:My\;Net;T:WPA;P:pw;;" gives ssid "My;Net", encryption "WPA" and password "pw"; empty
// pieces have no colon and are skipped, unknown keys are ignored, and a repeated key overwrites.
// hidden is set only for a value equal to true ignoring case, never to "false".
Parsed parseWifi(std::string_view body) {
    Parsed p{"wifi", {}};
    for (const std::string& piece : splitEscaped(body, ';')) {
        const size_t colon = piece.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = keyUpper(std::string_view(piece).substr(0, colon));
        const std::string value = unescapeBackslash(std::string_view(piece).substr(colon + 1));
        if (key == "S") {
            setIfNotEmpty(p.Fields, "ssid", value);
        } else if (key == "T") {
            setIfNotEmpty(p.Fields, "encryption", value);
        } else if (key == "P") {
            setIfNotEmpty(p.Fields, "password", value);
        } else if (key == "H") {
            if (equalFoldAscii(value, "true")) p.Fields["hidden"] = "true";
        }
    }
    return p;
}

Parsed parseGeo(std::string_view body) {
    Parsed p{"geo", {}};
    // Example: "52.5,13.4;u=35?q=Berlin" keeps "52.5,13.4" as coordinates, drops the ";u=35"
    // parameters and reads q from the query.
    const auto [coords, query] = cut(body, '?');
    const std::vector<std::string_view> parts = split(cut(coords, ';').first, ',');
    // A third comma part is ignored; fewer than two parts leave out both coordinates.
    if (parts.size() >= 2) {
        p.Fields["latitude"] = base::trimSpace(parts[0]);
        p.Fields["longitude"] = base::trimSpace(parts[1]);
    }
    // A malformed query yields no query field; only the first q parameter counts, with '+' decoded
    // as a space.
    if (auto values = parseQuery(query)) {
        for (const auto& [name, value] : *values) {
            if (name == "q") {
                setIfNotEmpty(p.Fields, "query", value);
                break;
            }
        }
    }
    return p;
}

Parsed parseSMS(std::string_view t) {
    Parsed p{"sms", {}};
    // Callers pass t starting with "smsto:" or "sms:" in any case. In the smsto form the split is
    // at the first colon after the prefix, so the message may contain colons.
    if (hasPrefixFold(t, "smsto:")) {
        const auto [phone, message] = cut(t.substr(6), ':');
        setIfNotEmpty(p.Fields, "phone", phone);
        setIfNotEmpty(p.Fields, "message", message);
        return p;
    }
    // The four-character "sms:" prefix is skipped; the message comes from the first body parameter
    // of the query.
    const auto [phone, query] = cut(t.substr(4), '?');
    setIfNotEmpty(p.Fields, "phone", phone);
    if (auto values = parseQuery(query)) {
        for (const auto& [name, value] : *values) {
            if (name == "body") {
                setIfNotEmpty(p.Fields, "message", value);
                break;
            }
        }
    }
    return p;
}

Parsed parseMailto(std::string_view body) {
    Parsed p{"email", {}};
    const auto [address, query] = cut(body, '?');
    // The address is percent-decoded with '+' kept, since '+' is a literal in addresses.
    setIfNotEmpty(p.Fields, "to", decodeOrRaw(address));
    // Names are compared lowercased; other parameters such as cc are ignored, and a repeated body
    // or subject overwrites an earlier non-empty one.
    for (std::string_view pair : split(query, '&')) {
        const auto [name, value] = cut(pair, '=');
        const std::string lname = keyLower(name);
        if (lname == "body") {
            setIfNotEmpty(p.Fields, "body", decodeOrRaw(value));
        } else if (lname == "subject") {
            setIfNotEmpty(p.Fields, "subject", decodeOrRaw(value));
        }
    }
    return p;
}

// Example: scheme "bitcoin", rest "1Abc?amount=0.5&Label=Shop%20A" gives coin "bitcoin", address
// "1Abc", amount "0.5" and label "Shop A"; the address is not decoded and the lowercased parameter
// name is the field name.
Parsed parseCrypto(std::string_view scheme, std::string_view rest) {
    Parsed p{"crypto", {}};
    p.Fields["coin"] = keyLower(scheme);
    const auto [address, query] = cut(rest, '?');
    setIfNotEmpty(p.Fields, "address", address);
    for (std::string_view pair : split(query, '&')) {
        const auto [name, value] = cut(pair, '=');
        const std::string lname = keyLower(name);
        if (lname == "amount" || lname == "label" || lname == "message") {
            setIfNotEmpty(p.Fields, lname.c_str(), decodeOrRaw(value));
        }
    }
    return p;
}

FieldMap parseVCardFields(std::string_view t) {
    FieldMap f;
    for (const contentLine& cl : contentLines(t)) {
        const std::string& n = cl.name;
        // N is family;given;...: "Doe;John;;;" gives last_name "Doe" and first_name "John". For
        // repeated properties such as several TEL lines, the last non-empty one wins.
        if (n == "N") {
            const auto pieces = splitEscaped(cl.value, ';');
            setIfNotEmpty(f, "last_name", unescapeBackslash(pieces[0]));
            if (pieces.size() > 1) setIfNotEmpty(f, "first_name", unescapeBackslash(pieces[1]));
        } else if (n == "FN") {
            setIfNotEmpty(f, "full_name", unescapeBackslash(cl.value));
        } else if (n == "ORG") {
            setIfNotEmpty(f, "org", unescapeBackslash(cl.value));
        } else if (n == "TITLE") {
            setIfNotEmpty(f, "title", unescapeBackslash(cl.value));
        } else if (n == "TEL") {
            setIfNotEmpty(f, "phone", unescapeBackslash(cl.value));
        } else if (n == "EMAIL") {
            setIfNotEmpty(f, "email", unescapeBackslash(cl.value));
        } else if (n == "URL") {
            setIfNotEmpty(f, "url", unescapeBackslash(cl.value));
        } else if (n == "ADR") {
            // The first two ADR pieces are skipped; pieces 2 to 6 map to these names, and the i +
            // 2 check leaves out those a short value lacks.
            static constexpr const char* kAdr[] = {"street", "city", "region", "zip", "country"};
            const auto pieces = splitEscaped(cl.value, ';');
            for (size_t i = 0; i < 5; ++i) {
                if (i + 2 < pieces.size()) setIfNotEmpty(f, kAdr[i], unescapeBackslash(pieces[i + 2]));
            }
        }
    }
    return f;
}

FieldMap parseEventFields(std::string_view t) {
    FieldMap f;
    for (const contentLine& cl : contentLines(t)) {
        const std::string& n = cl.name;
        if (n == "SUMMARY") {
            setIfNotEmpty(f, "summary", unescapeBackslash(cl.value));
        } else if (n == "LOCATION") {
            setIfNotEmpty(f, "location", unescapeBackslash(cl.value));
        } else if (n == "DESCRIPTION") {
            setIfNotEmpty(f, "description", unescapeBackslash(cl.value));
        } else if (n == "DTSTART" || n == "DTEND") {
            // Start and end keep the raw value without unescaping; TZID from either line fills
            // timezone, the later line winning.
            setIfNotEmpty(f, n == "DTSTART" ? "start" : "end", cl.value);
            setIfNotEmpty(f, "timezone", param(cl.params, "TZID"));
            // Either a VALUE=DATE parameter or an eight-character value such as "20240101" on the
            // start or end line marks the event all day.
            if (equalFoldAscii(param(cl.params, "VALUE"), "DATE") || cl.value.size() == 8)
                f["all_day"] = "true";
        } else if (n == "ORGANIZER") {
            setIfNotEmpty(f, "organizer", param(cl.params, "CN"));
            // The size check requires at least one character after "mailto:", which is matched
            // ignoring ASCII case.
            if (cl.value.size() >= 8 && hasPrefixFold(cl.value, "mailto:")) {
                f["organizer_email"] = cl.value.substr(7);
            }
        } else if (n == "GEO") {
            // GEO is "lat;lon" split at the first semicolon; a value without one leaves both out.
            const size_t semi = cl.value.find(';');
            if (semi != std::string::npos) {
                f["latitude"] = cl.value.substr(0, semi);
                f["longitude"] = cl.value.substr(semi + 1);
            }
        }
    }
    return f;
}

}  // namespace detail

using namespace detail;

Parsed Parse(std::string_view text) {
    // Order matters: the pharma check runs on the text as given before trimming, then the PZN text
    // and EPC checks; EPC needs upper-case "BCD" and a line break right after it.
    if (isPharma(text)) return parsePharma(text);
    const std::string t = base::trimSpace(text);
    if (auto pzn = parsePZNBarcode(t)) return *pzn;
    if (startsWith(t, "BCD\n") || startsWith(t, "BCD\r\n")) return parseEPC(t);

    // Prefixes are tested on the lowercased copy while field values are cut from t, so they keep
    // their original case.
    const std::string lower = keyLower(t);
    const std::string_view tv = t;
    if (startsWith(lower, "wifi:")) return parseWifi(tv.substr(5));
    if (startsWith(lower, "begin:vcard")) return Parsed{"vcard", parseVCardFields(t)};
    if (startsWith(lower, "begin:vcalendar") || startsWith(lower, "begin:vevent")) {
        return Parsed{"event", parseEventFields(t)};
    }
    if (startsWith(lower, "geo:")) return parseGeo(tv.substr(4));
    if (startsWith(lower, "tel:")) return Parsed{"tel", {{"phone", std::string(tv.substr(4))}}};
    if (startsWith(lower, "smsto:") || startsWith(lower, "sms:")) return parseSMS(t);
    if (startsWith(lower, "mailto:")) return parseMailto(tv.substr(7));
    if (startsWith(lower, "http://") || startsWith(lower, "https://")) return Parsed{"url", {{"url", t}}};
    // Anything else with a colon is tried as a crypto URI, its scheme being the text before the
    // first colon; unknown schemes fall through.
    if (const size_t colon = t.find(':'); colon != std::string::npos) {
        const std::string scheme = keyLower(tv.substr(0, colon));
        for (std::string_view s : kCryptoSchemes) {
            if (scheme == s) return parseCrypto(scheme, tv.substr(colon + 1));
        }
    }
    // The text kind returns the original input, untrimmed.
    return Parsed{"text", {{"text", std::string(text)}}};
}

}  // namespace qrformats
