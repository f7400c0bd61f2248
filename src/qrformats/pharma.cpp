// Medicine pack codes: IFA (ISO/IEC 15434 format 06) and GS1 element
// strings from Data Matrix codes, the Code 39 PZN text, their check digits,
// and the IBAN checksum.
#include <array>
#include <string>

#include "base/utf8.hpp"
#include "qrformats/detail.hpp"
#include "qrformats/qrformats.hpp"

namespace qrformats {

namespace {

// Group separator: ends each data element in both IFA and GS1 texts.
constexpr char kGS = 0x1D;
// Record separator: part of the IFA header and of its trailer.
constexpr char kRS = 0x1E;
// End of transmission: may close an IFA text, after the trailing RS.
constexpr char kEOT = 0x04;
constexpr std::string_view kIFAHeader =
    "[)>\x1e"
    "06";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// True for an empty string, so callers check the length first.
bool allDigits(std::string_view s) {
    for (char c : s) {
        if (!isDigit(c)) return false;
    }
    return true;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool hasIFAHeader(std::string_view text) {
    return text.size() >= 6 && startsWith(text, kIFAHeader);
}

void setIfNotEmpty(FieldMap& fields, const std::string& name, std::string_view value) {
    if (!value.empty()) fields[name] = std::string(value);
}

struct ApplicationIdentifier {
    std::string_view ai;
    std::string_view field;
    // With 0 the value runs to the next GS or to the end of the text.
    size_t fixedLength;  // 0 for variable length
};

// Three-digit identifiers first: the first row that matches wins.
constexpr std::array<ApplicationIdentifier, 10> kGS1Table = {{
    {"710", "nhrn", 0},
    {"711", "ai_711", 0},
    {"712", "ai_712", 0},
    {"713", "ai_713", 0},
    {"714", "ai_714", 0},
    {"01", "gtin", 14},
    {"10", "batch", 0},
    {"11", "production_date", 6},
    {"17", "expiry", 6},
    {"21", "serial", 0},
}};

// Weights alternate 3, 1, 3, ... from the digit left of the check digit toward the front; the
// check digit brings the weighted sum up to a multiple of ten, e.g. sum 87 needs 3.
bool validGTIN(std::string_view g) {
    if (g.size() != 14 || !allDigits(g)) return false;
    int sum = 0;
    for (int i = 12; i >= 0; --i) {
        const int weight = ((12 - i) % 2 == 0) ? 3 : 1;
        sum += (g[static_cast<size_t>(i)] - '0') * weight;
    }
    return (10 - sum % 10) % 10 == g[13] - '0';
}

const char* boolText(bool b) {
    return b ? "true" : "false";
}

}  // namespace

bool isPharma(std::string_view text) {
    if (hasIFAHeader(text)) return true;
    const bool leadingGS = !text.empty() && text.front() == kGS;
    std::string_view p = leadingGS ? text.substr(1) : text;
    // A GS1 candidate needs AI 01 followed by 14 digits. A bare 16-character GTIN counts only with
    // a leading GS; otherwise a GS or one of AI 17, 10 or 21 must follow.
    if (p.size() < 16 || !startsWith(p, "01") || !allDigits(p.substr(2, 14))) return false;
    const std::string_view rest = p.substr(16);
    return leadingGS || rest.find(kGS) != std::string_view::npos || startsWith(rest, "17") ||
           startsWith(rest, "10") || startsWith(rest, "21");
}

Parsed parsePharma(std::string_view text) {
    Parsed p{"pharma", {}};
    if (hasIFAHeader(text)) {
        p.Fields["format"] = "ifa";
        parseIFA(text, p.Fields);
    } else {
        p.Fields["format"] = "gs1";
        // Only one leading GS is dropped before the element string is read.
        if (!text.empty() && text.front() == kGS) text.remove_prefix(1);
        parseGS1(text, p.Fields);
    }
    // derivePZN runs after either format so ppn, gtin and nhrn can each supply a PZN.
    derivePZN(p.Fields);
    return p;
}

void parseIFA(std::string_view text, FieldMap& fields) {
    if (hasIFAHeader(text)) text.remove_prefix(kIFAHeader.size());
    // The EOT is removed before the RS because a text may end with RS then EOT.
    if (!text.empty() && text.back() == kEOT) text.remove_suffix(1);
    if (!text.empty() && text.back() == kRS) text.remove_suffix(1);

    static constexpr std::pair<std::string_view, std::string_view> kPrefixes[] = {
        {"9N", "ppn"}, {"1T", "batch"}, {"8P", "gtin"}, {"D", "expiry"}, {"S", "serial"},
    };
    // Elements split on GS; each takes the first prefix in table order that it starts with,
    // elements matching none are ignored, and a repeated prefix overwrites. Example:
    // "9N110375286414" gives ppn "110375286414".
    while (true) {
        const size_t gs = text.find(kGS);
        const std::string_view part = text.substr(0, gs);
        for (const auto& [prefix, field] : kPrefixes) {
            if (startsWith(part, prefix)) {
                setIfNotEmpty(fields, std::string(field), part.substr(prefix.size()));
                break;
            }
        }
        if (gs == std::string_view::npos) break;
        text.remove_prefix(gs + 1);
    }
}

void parseGS1(std::string_view text, FieldMap& fields) {
    while (!text.empty()) {
        const ApplicationIdentifier* row = nullptr;
        for (const auto& r : kGS1Table) {
            // The first table row whose identifier starts the text wins.
            if (startsWith(text, r.ai)) {
                row = &r;
                break;
            }
        }
        // An unknown identifier stops parsing: the rest of the text, identifier included, is
        // stored as unparsed.
        if (row == nullptr) {
            fields["unparsed"] = std::string(text);
            return;
        }
        text.remove_prefix(row->ai.size());
        std::string_view value;
        if (row->fixedLength > 0) {
            // Takes up to fixedLength characters, fewer when the text ends early.
            value = text.substr(0, row->fixedLength);
        } else {
            value = text.substr(0, text.find(kGS));
        }
        text.remove_prefix(value.size());
        // One GS after a value is skipped; an empty variable value, as when a GS follows the
        // identifier directly, sets no field.
        if (!text.empty() && text.front() == kGS) text.remove_prefix(1);
        setIfNotEmpty(fields, std::string(row->field), value);
    }
}

// Sources in priority order: a 12-character PPN starting "11" carries the PZN at characters 2 to
// 9; then a GTIN starting "04150" carries it from character 5; an nhrn is used only when neither
// gave one. pzn_valid is judged last, whichever source set pzn.
void derivePZN(FieldMap& fields) {
    if (auto it = fields.find("ppn"); it != fields.end()) {
        const std::string ppn = it->second;
        fields["ppn_valid"] = boolText(validPPN(ppn));
        if (startsWith(ppn, "11") && ppn.size() == 12) fields["pzn"] = ppn.substr(2, 8);
    }
    if (auto it = fields.find("gtin"); it != fields.end()) {
        const std::string gtin = it->second;
        fields["gtin_valid"] = boolText(validGTIN(gtin));
        // A GTIN cut short (a truncated text) yields what digits are there.
        if (startsWith(gtin, "04150") && !fields.count("pzn") && gtin.size() > 5) {
            fields["pzn"] = gtin.substr(5, 8);
        }
    }
    if (auto it = fields.find("nhrn"); it != fields.end() && !fields.count("pzn")) {
        fields["pzn"] = it->second;
    }
    if (auto it = fields.find("pzn"); it != fields.end()) {
        fields["pzn_valid"] = boolText(validPZN(it->second));
    }
}

bool validPZN(std::string_view p) {
    if (p.size() != 8 || !allDigits(p)) return false;
    int sum = 0;
    // Digit i is weighted i + 1. Example "12345678": 1+4+9+16+25+36+49 = 140, and 140 % 11 = 8
    // matches the last digit, so it is valid.
    for (size_t i = 0; i < 7; ++i) sum += static_cast<int>(i + 1) * (p[i] - '0');
    const int check = sum % 11;
    // A remainder of 10 cannot be written as one digit, so such a number is never valid.
    return check != 10 && check == p[7] - '0';
}

// The last two characters are the decimal check digits; every earlier byte, letters included, adds
// its character code times its position plus 2, and the sum modulo 97 must equal them. At least
// three characters are needed.
bool validPPN(std::string_view p) {
    if (p.size() <= 2) return false;
    const char d1 = p[p.size() - 2];
    const char d2 = p[p.size() - 1];
    if (!isDigit(d1) || !isDigit(d2)) return false;
    long sum = 0;
    for (size_t i = 0; i + 2 < p.size(); ++i) {
        sum += static_cast<long>(static_cast<unsigned char>(p[i])) * static_cast<long>(i + 2);
    }
    return sum % 97 == (d1 - '0') * 10 + (d2 - '0');
}

std::optional<Parsed> parsePZNBarcode(std::string_view text) {
    std::string s = base::trimSpace(text);
    // A "PZN" prefix (any case) is stripped with the spaces and colons after it, and a '-' is put
    // in front if missing, so "PZN: 12345678" becomes "-12345678".
    if (s.size() >= 3 && detail::equalFoldAscii(std::string_view(s).substr(0, 3), "PZN")) {
        std::string_view rest = std::string_view(s).substr(3);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == ':')) rest.remove_prefix(1);
        std::string r(rest);
        if (r.empty() || r.front() != '-') r.insert(r.begin(), '-');
        s = std::move(r);
    }
    s = detail::removeChars(s, " ");
    // After all spaces are removed the text must be '-' plus 7 or 8 characters; a text without the
    // PZN prefix must already start with '-'.
    if (s.empty() || s.front() != '-' || (s.size() != 8 && s.size() != 9)) return std::nullopt;
    const std::string digits = s.substr(1);
    if (!allDigits(digits)) return std::nullopt;
    Parsed p{"pharma", {}};
    p.Fields["format"] = "pzn";
    // A seven-digit number gains a leading zero: "-1234567" gives "01234567".
    const std::string pzn = digits.size() == 7 ? "0" + digits : digits;
    p.Fields["pzn"] = pzn;
    p.Fields["pzn_valid"] = boolText(validPZN(pzn));
    return p;
}

bool ValidIBAN(std::string_view iban) {
    const std::string s = detail::keyUpper(detail::removeChars(iban, " "));
    if (s.size() < 15 || s.size() > 34) return false;
    // The first four characters move to the end before the mod 97 pass.
    const std::string moved = s.substr(4) + s.substr(0, 4);
    int rem = 0;
    // The remainder is folded in per character, digits as one decimal place and letters A to Z as
    // 10 to 35 taking two places, so it never exceeds 96 * 100 + 35. Any other character rejects,
    // and the IBAN is valid when the remainder is 1.
    for (char c : moved) {
        if (isDigit(c)) {
            rem = (rem * 10 + (c - '0')) % 97;
        } else if (c >= 'A' && c <= 'Z') {
            const int v = c - 'A' + 10;
            rem = (rem * 100 + v) % 97;
        } else {
            return false;
        }
    }
    return rem == 1;
}

}  // namespace qrformats
