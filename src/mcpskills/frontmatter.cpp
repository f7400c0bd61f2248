// SHA256_Init/Update/Final are deprecated in OpenSSL 3 in favour of EVP,
// but EVP's first use sets up the provider machinery, about 2 ms at every
// program start; these call the same implementation directly.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>
#include <yaml-cpp/yaml.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "mcpskills/detail.hpp"
#include "mcpskills/mcpskills.hpp"

namespace mcpskills {

namespace {

// The name limit counts bytes, while the description and compatibility limits count code points
// through runeCount.
constexpr size_t kMaxNameBytes = 64;
constexpr size_t kMaxDescriptionChars = 1024;
constexpr size_t kMaxCompatibilityChars = 500;

// Limits for turning the YAML node graph into JSON: aliases may share or even
// cycle through nodes, so both the depth and the number of values are capped.
constexpr int kMaxDepth = 256;
// The counter is shared by the whole document, and each visit counts. An alias used a thousand
// times therefore costs a thousand values, which stops aliases from multiplying a small document
// into a huge one.
constexpr size_t kMaxValues = 10000;

// Only ASCII digits count, with no locale involved.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool allOf(std::string_view s, bool (*pred)(char)) {
    // Empty text fails, so a bare "0x" or "-" with no digits is never taken as a number.
    if (s.empty()) return false;
    for (char c : s) {
        if (!pred(c)) return false;
    }
    return true;
}

// [-+]?[0-9]+, 0o[0-7]+ or 0x[0-9a-fA-F]+ as an integer (or, beyond 64 bits,
// a floating-point number).
std::optional<Json> resolveInt(std::string_view s) {
    // Turns YAML integer syntax into a number. "+5" gives 5, "0o17" gives 15, "0x1F" gives 31 and
    // "007" gives 7; text that is not an integer yields nullopt.
    int base = 10;
    bool negative = false;
    std::string_view digits = s;
    // A lowercase x or o prefix with at least one digit after it selects the base. A sign is not
    // allowed with a prefix.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o')) {
        base = s[1] == 'x' ? 16 : 8;
        digits = s.substr(2);
        bool ok = base == 16 ? allOf(digits,
                                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })
                             : allOf(digits, [](char c) { return c >= '0' && c <= '7'; });
        if (!ok) return std::nullopt;
    } else {
        // A sign is recognised only in decimal, so "-0x1F" fails here and also fails resolveFloat,
        // and it ends up as a string.
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
            negative = digits[0] == '-';
            digits.remove_prefix(1);
        }
        if (!allOf(digits, isDigit)) return std::nullopt;
    }
    std::uint64_t value = 0;
    // Parsing as an unsigned 64-bit value covers the whole range, and the sign is applied
    // afterwards.
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (ec == std::errc() && ptr == digits.data() + digits.size()) {
        if (!negative) {
            if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return Json(static_cast<std::int64_t>(value));
            }
            // Values above the signed maximum stay exact as unsigned: "18446744073709551615" is
            // kept whole.
            return Json(value);
        }
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
            // The subtraction wraps in unsigned arithmetic, so "-9223372036854775808" gives the
            // signed minimum exactly, without a signed overflow.
            return Json(static_cast<std::int64_t>(0 - value));
        }
    }
    // Decimal text too large for 64 bits becomes a double: "99999999999999999999" gives about
    // 1e20.
    double d = 0;
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    // Hex and octal overflow is not converted, so such text falls through and stays a string.
    if (base != 10 || res.ec != std::errc()) return std::nullopt;
    return Json(negative ? -d : d);
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?, .inf and .nan.
std::optional<Json> resolveFloat(std::string_view s) {
    // Turns YAML float syntax into a double; text outside the grammar yields nullopt.
    std::string_view t = s;
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    // The infinities accept an optional sign.
    if (t == ".inf" || t == ".Inf" || t == ".INF") {
        double inf = std::numeric_limits<double>::infinity();
        return Json(negative ? -inf : inf);
    }
    // NaN is accepted only in these three unsigned spellings.
    if (s == ".nan" || s == ".NaN" || s == ".NAN") return Json(std::numeric_limits<double>::quiet_NaN());
    // This hand scan makes sure only the grammar above reaches from_chars, which would also accept
    // spellings such as inf or nan.
    size_t i = 0, intDigits = 0, fracDigits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++intDigits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) ++i, ++fracDigits;
    }
    // At least one mantissa digit is needed, so "." and ".e5" are refused.
    if (intDigits == 0 && fracDigits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        size_t expDigits = 0;
        while (i < t.size() && isDigit(t[i])) ++i, ++expDigits;
        // An exponent marker needs digits after it, so "1e" and "1e+" are refused.
        if (expDigits == 0) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    double d = 0;
    auto res = std::from_chars(t.data(), t.data() + t.size(), d);
    // from_chars reports out-of-range values without a usable result. The value is then rebuilt:
    // "1e400" becomes infinity, "-1e400" negative infinity and "1e-400" zero.
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow to infinity, underflow to zero, as a YAML reader would.
        bool huge = false;
        for (char c : t) {
            if (isDigit(c) && c != '0') {
                huge = true;
                break;
            }
        }
        size_t e = t.find_first_of("eE");
        // A negative exponent means the value underflowed rather than overflowed, whatever its
        // digits.
        if (e != std::string_view::npos && e + 1 < t.size() && t[e + 1] == '-') huge = false;
        d = huge ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (res.ec != std::errc()) {
        return std::nullopt;
    }
    return Json(negative ? -d : d);
}

// The value of a plain (unquoted, untagged) scalar.
Json resolvePlain(const std::string& s) {
    // The order decides ambiguous text: null words first, then booleans, then integers, then
    // floats. Anything else, such as "yes" or "1.2.3", stays a string.
    if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return nullptr;
    if (s == "true" || s == "True" || s == "TRUE") return true;
    if (s == "false" || s == "False" || s == "FALSE") return false;
    if (auto v = resolveInt(s)) return *v;
    if (auto v = resolveFloat(s)) return *v;
    return s;
}

// Reported line numbers are one-based.
std::string lineOf(const YAML::Node& n) {
    return std::to_string(n.Mark().line + 1);
}

// Converts a yaml-cpp node graph into JSON. values accumulates across the whole document, and
// every step checks it together with the depth.
struct Converter {
    size_t values = 0;

    // The node's tag decides how its text is read.
    base::Result<Json> scalar(const YAML::Node& n) {
        const std::string& text = n.Scalar();
        // Escapes such as "\ud800" can produce bytes that are not UTF-8.
        if (!base::validUtf8(text))
            return base::fail("yaml: line " + lineOf(n) + ": invalid UTF-8 in a value");
        const std::string& tag = n.Tag();
        // The "?" tag marks a plain scalar, whose type comes from its text.
        if (tag == "?") return resolvePlain(text);
        // The "!" tag and an explicit string tag keep the text as written, so "'true'" stays a
        // string.
        if (tag == "!" || tag == "tag:yaml.org,2002:str") return Json(text);
        const char* want = nullptr;
        if (tag == "tag:yaml.org,2002:int") want = "int";
        if (tag == "tag:yaml.org,2002:float") want = "float";
        if (tag == "tag:yaml.org,2002:bool") want = "bool";
        if (tag == "tag:yaml.org,2002:null") want = "null";
        // Any other tag, such as an application's own, keeps the text unchanged.
        if (!want) return Json(text);  // an application tag: keep the text
        Json v = resolvePlain(text);
        // An explicit float tag also takes integer text: "!!float 3" gives 3.0.
        if (std::string_view(want) == "float" && v.is_number()) v = v.get<double>();
        bool ok = (std::string_view(want) == "int" && v.is_number_integer()) ||
                  (std::string_view(want) == "float" && v.is_number_float()) ||
                  (std::string_view(want) == "bool" && v.is_boolean()) ||
                  (std::string_view(want) == "null" && v.is_null());
        // Text that does not resolve to the tagged kind is an error: "!!int abc" fails with the
        // line and the tag named.
        if (!ok) {
            return base::fail("yaml: line " + lineOf(n) + ": cannot decode " + detail::quote(text) +
                              " as !!" + want);
        }
        return v;
    }

    // Keys must be scalar or null and unique. Values are converted one level deeper, and the first
    // error stops the conversion.
    base::Result<Json> map(const YAML::Node& n, int depth) {
        Json out = Json::object();
        std::map<std::string, int> lines;
        for (auto it = n.begin(); it != n.end(); ++it) {
            // Copies: the iterator hands out a temporary pair.
            const YAML::Node key = it->first;
            const YAML::Node val = it->second;
            if (!key.IsScalar() && !key.IsNull()) {
                return base::fail("yaml: line " + lineOf(key) + ": mapping key must be a scalar");
            }
            // A null key, such as ~, becomes the empty name, so two null keys count as duplicates.
            std::string name = key.IsNull() ? std::string() : key.Scalar();
            if (!base::validUtf8(name))
                return base::fail("yaml: line " + lineOf(key) + ": invalid UTF-8 in a key");
            int line = key.Mark().line + 1;
            if (auto [pos, fresh] = lines.emplace(name, line); !fresh) {
                return base::fail("yaml: line " + std::to_string(line) + ": mapping key " +
                                  detail::quote(name) + " already defined at line " +
                                  std::to_string(pos->second));
            }
            auto v = value(val, depth + 1);
            if (!v) return v;
            out[name] = std::move(*v);
        }
        return out;
    }

    base::Result<Json> value(const YAML::Node& n, int depth) {
        // The depth cap catches alias cycles, which would otherwise recurse without end, and the
        // value cap catches wide sharing.
        if (depth > kMaxDepth) return base::fail("yaml: line " + lineOf(n) + ": nesting is too deep");
        if (++values > kMaxValues) return base::fail("yaml: document expands to too many values");
        switch (n.Type()) {
            case YAML::NodeType::Undefined:
            case YAML::NodeType::Null:
                return Json(nullptr);
            case YAML::NodeType::Scalar:
                return scalar(n);
            case YAML::NodeType::Sequence: {
                Json out = Json::array();
                for (const YAML::Node& item : n) {
                    auto v = value(item, depth + 1);
                    if (!v) return v;
                    out.push_back(std::move(*v));
                }
                return out;
            }
            case YAML::NodeType::Map:
                return map(n, depth);
        }
        // Reached only if yaml-cpp reports a type outside the cases above.
        return Json(nullptr);
    }
};

const char* kindName(const YAML::Node& n) {
    switch (n.Type()) {
        case YAML::NodeType::Sequence:
            return "a sequence";
        case YAML::NodeType::Scalar:
            return "a scalar";
        default:
            return "no mapping";
    }
}

// The YAML text as a JSON object; an empty document gives an empty object.
base::Result<Json> decodeYaml(const std::string& text) {
    try {
        YAML::Node root = YAML::Load(text);
        // An empty document, or one holding only null, is an empty frontmatter rather than an
        // error.
        if (root.IsNull() || !root.IsDefined()) return Json::object();
        if (!root.IsMap()) {
            return base::fail("yaml: line " + lineOf(root) + ": the frontmatter is " + kindName(root) +
                              ", not a mapping");
        }
        Converter conv;
        return conv.map(root, 0);
    } catch (const std::exception& e) {
        return base::fail(std::string(e.what()));
    }
}

// Returns null for a non-object or a missing key, which lets callers treat absent and wrong types
// in one test.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Hyphens are handled separately by ValidateName.
bool nameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

base::Result<Json> ParseFrontmatter(std::string_view document) {
    std::string_view text = document;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t bodyStart;
    // The opening marker must be the exact first line, ended by LF or CR LF, with nothing else on
    // it.
    if (text.substr(0, 4) == "---\n") {
        bodyStart = 4;
    } else if (text.substr(0, 5) == "---\r\n") {
        bodyStart = 5;
    } else {
        return base::fail("SKILL.md does not start with YAML frontmatter (---)");
    }
    std::string_view rest = text.substr(bodyStart);
    // The frontmatter ends at the first line that starts with three hyphens. With "---\nname:
    // x\n---\nbody", the YAML is "name: x".
    size_t close = rest.find("\n---");
    if (close == std::string_view::npos) return base::fail("SKILL.md frontmatter is not closed (---)");
    std::string yaml(rest.substr(0, close));
    // The line feed of a closing CR LF stays with the marker; give the YAML
    // reader a whole line break instead of a lone carriage return.
    if (!yaml.empty() && yaml.back() == '\r') yaml += '\n';
    if (!base::validUtf8(yaml)) return base::fail("SKILL.md frontmatter: yaml: invalid UTF-8");
    auto fm = decodeYaml(yaml);
    // Errors get a prefix naming the frontmatter so the caller can tell them apart from file
    // errors.
    if (!fm) return base::fail("SKILL.md frontmatter: " + fm.error().message);
    return fm;
}

// Returns an empty string when the name is valid, and otherwise a sentence describing the problem.
std::string ValidateName(std::string_view name) {
    if (name.empty()) return "name is empty";
    // The length counts bytes, but every accepted character is one byte, so bytes and characters
    // agree for valid names.
    if (name.size() > kMaxNameBytes) {
        return "name has " + std::to_string(name.size()) + " characters, at most 64 allowed";
    }
    // A leading hyphen fails before the loop starts, so the loop reads name[i - 1] only for i of
    // at least 1.
    bool ok = name.front() != '-' && name.back() != '-';
    for (size_t i = 0; ok && i < name.size(); ++i) {
        if (name[i] == '-') {
            // A hyphen must follow a non-hyphen: "my-skill" passes, while "my--skill", "-a" and
            // "My" fail.
            ok = name[i - 1] != '-';
        } else {
            ok = nameChar(name[i]);
        }
    }
    if (!ok)
        return "name " + detail::quote(name) + ": only a-z, 0-9 and single hyphens, not at the start or end";
    return {};
}

// Collects every problem instead of stopping at the first, so a single error message can list them
// all. An empty result means valid.
std::vector<std::string> ValidateFrontmatter(const Json& frontmatter) {
    std::vector<std::string> problems;

    const Json* name = member(frontmatter, "name");
    // A missing or non-string name is checked as "", which reports "name is empty".
    std::string nameProblem =
        ValidateName(name && name->is_string() ? name->get_ref<const std::string&>() : "");
    if (!nameProblem.empty()) problems.push_back(std::move(nameProblem));

    const Json* description = member(frontmatter, "description");
    if (!description || !description->is_string() ||
        base::trimSpace(description->get_ref<const std::string&>()).empty()) {
        problems.push_back("description is missing or empty");
    } else if (size_t n = base::runeCount(description->get_ref<const std::string&>());
               n > kMaxDescriptionChars) {
        problems.push_back("description has " + std::to_string(n) + " characters, at most 1024 allowed");
    }

    if (const Json* compatibility = member(frontmatter, "compatibility")) {
        // A non-string compatibility counts as length 0, so it gets the same message as an empty
        // one.
        size_t n =
            compatibility->is_string() ? base::runeCount(compatibility->get_ref<const std::string&>()) : 0;
        if (n == 0 || n > kMaxCompatibilityChars) {
            problems.push_back("compatibility must be a string of 1-500 characters");
        }
    }

    if (const Json* metadata = member(frontmatter, "metadata")) {
        if (!metadata->is_object()) {
            problems.push_back("metadata must be a mapping");
        } else {
            // Each metadata value that is not a string is reported on its own, named by its key.
            for (const auto& [key, value] : metadata->items()) {
                if (!value.is_string()) problems.push_back("metadata." + key + " must be a string");
            }
        }
    }
    return problems;
}

// Returns "sha256:" followed by 64 lowercase hex digits, 71 characters in all. If a SHA-256 step
// fails, only the prefix is returned.
std::string Digest(std::string_view data) {
    unsigned char md[SHA256_DIGEST_LENGTH];
    std::string out = "sha256:";
    SHA256_CTX ctx;
    if (SHA256_Init(&ctx) != 1 || SHA256_Update(&ctx, data.data(), data.size()) != 1 || SHA256_Final(md, &ctx) != 1)
        return out;
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
        // The high nibble is written first, so each byte gives two digits in reading order.
        out += kHex[md[i] >> 4];
        out += kHex[md[i] & 0x0F];
    }
    return out;
}

base::Result<Json> readFrontmatter(const FileTree& tree, std::string_view folder) {
    // The top folder has no name to compare with, so a SKILL.md placed there is refused.
    if (folder == ".") {
        return base::fail("SKILL.md at the top of the skills directory: each skill needs its own directory");
    }
    const std::string dir(folder);
    auto data = tree.readFile(dir + "/SKILL.md");
    if (!data) return base::fail(std::move(data).error());
    auto fm = ParseFrontmatter(*data);
    // Each error is prefixed with the folder, so a failed load points at the skill.
    if (!fm) return base::fail(dir + ": " + fm.error().message);
    std::vector<std::string> problems = ValidateFrontmatter(*fm);
    if (!problems.empty()) {
        std::string joined;
        for (const std::string& p : problems) {
            // All validation problems are joined with "; " into one message.
            if (!joined.empty()) joined += "; ";
            joined += p;
        }
        return base::fail(dir + ": " + joined);
    }
    // ValidateFrontmatter has already ensured name is a non-empty string, so get_ref cannot throw
    // here.
    const std::string& name = (*fm)["name"].get_ref<const std::string&>();
    size_t slash = dir.rfind('/');
    // The last path element is compared: "skills/pdf-tools" needs the name "pdf-tools".
    std::string_view last =
        slash == std::string::npos ? std::string_view(dir) : std::string_view(dir).substr(slash + 1);
    if (last != name) {
        return base::fail(dir + ": frontmatter name " + detail::quote(name) +
                          " must equal the directory name");
    }
    return fm;
}

}  // namespace mcpskills
