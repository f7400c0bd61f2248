// JSON Schema handling: compilation with valijson, default filling and
// readable validation messages.
#define VALIJSON_USE_EXCEPTIONS 1

// GCC 12 at -O3 reports false -Wrestrict positives in std::string code that
// valijson's headers instantiate.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>
#include <vector>

#include "mcp/detail.hpp"

namespace mcp::detail {

// Holds what a compiled schema needs later: the plain JSON copy that the adapter parsed and that
// error messages look up, valijson's parsed schema, and the defaults collected in compile.
struct CompiledSchema::Impl {
    nlohmann::json schemaJson;  // the schema as given, for messages
    valijson::Schema schema;
    // Pairs of property name and default value, taken only from the top-level "properties" of an
    // object schema; nested defaults are not collected, so fillDefaults fills only the first
    // level.
    std::vector<std::pair<std::string, Json>> defaults;
};

namespace {

using PlainJson = nlohmann::json;

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// "an integer", "a string", ... for the JSON Schema type names.
std::string withArticle(const std::string& type) {
    // "null" gets no article, so a union reads "a string or null"; the three vowel-initial type
    // names take "an", every other name takes "a", e.g. "boolean" becomes "a boolean".
    if (type == "null") return "null";
    if (type == "integer" || type == "object" || type == "array") return "an " + type;
    return "a " + type;
}

// Names a value's kind in JSON Schema type words so messages can show what was actually received;
// signed and unsigned integers both read "integer", and any kind not listed reads "value".
std::string typeOf(const PlainJson& v) {
    switch (v.type()) {
        case PlainJson::value_t::null:
            return "null";
        case PlainJson::value_t::boolean:
            return "boolean";
        case PlainJson::value_t::number_integer:
        case PlainJson::value_t::number_unsigned:
            return "integer";
        case PlainJson::value_t::number_float:
            return "number";
        case PlainJson::value_t::string:
            return "string";
        case PlainJson::value_t::array:
            return "array";
        case PlainJson::value_t::object:
            return "object";
        default:
            return "value";
    }
}

// Compact one-line dump for messages; invalid UTF-8 is replaced rather than throwing. Text longer
// than maxBytes is cut and "…" appended, so the result can be a few bytes longer than maxBytes.
std::string plainDump(const PlainJson& v, size_t maxBytes = 80) {
    std::string s = v.dump(-1, ' ', false, PlainJson::error_handler_t::replace);
    if (s.size() > maxBytes) {
        size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
        s.resize(cut);
        s += "…";
    }
    return s;
}

// The validator's copy of a value. Floats with an integral value count as
// integers, as JSON Schema wants (3.0 is an integer).
PlainJson toPlain(const Json& v) {
    // Deep copy that rebuilds every node, so the integral-float rule applies at any depth, e.g.
    // {"n":[3.0]} is validated as {"n":[3]}.
    switch (v.type()) {
        case Json::value_t::object: {
            PlainJson o = PlainJson::object();
            for (auto it = v.begin(); it != v.end(); ++it) o.emplace(it.key(), toPlain(it.value()));
            return o;
        }
        case Json::value_t::array: {
            PlainJson a = PlainJson::array();
            a.get_ref<PlainJson::array_t&>().reserve(v.size());
            for (const auto& e : v) a.push_back(toPlain(e));
            return a;
        }
        case Json::value_t::number_float: {
            const double d = v.get<double>();
            // The range keeps the value below 2^53 (about 9.007e15), where every integer is exact
            // in a double and fits int64; 2.5, infinities, NaN and larger magnitudes stay floats.
            if (std::isfinite(d) && std::trunc(d) == d && d >= -9.0e15 && d <= 9.0e15) {
                return static_cast<std::int64_t>(d);
            }
            return d;
        }
        case Json::value_t::string:
            return v.get_ref<const std::string&>();
        case Json::value_t::boolean:
            return v.get<bool>();
        case Json::value_t::number_integer:
            return v.get<std::int64_t>();
        case Json::value_t::number_unsigned:
            return v.get<std::uint64_t>();
        default:
            return nullptr;
    }
}

// One step of a validation path: a property name or an array index.
struct Step {
    std::string name;
    bool index = false;
};

// valijson reports paths as "<root>", "[name]", "[0]", ...
std::vector<std::string> pathOf(const std::vector<std::string>& context) {
    std::vector<std::string> out;
    // Starts at 1 to skip the "<root>" entry, and each "[x]" loses its brackets; entries without
    // brackets are kept as they are. For example "<root>", "[items]", "[2]", "[name]" becomes
    // items, 2, name.
    for (size_t i = 1; i < context.size(); ++i) {
        const std::string& c = context[i];
        if (c.size() >= 2 && c.front() == '[' && c.back() == ']') {
            out.push_back(c.substr(1, c.size() - 2));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Follows a path through the instance and the schema at the same time.
struct Located {
    const PlainJson* value = nullptr;
    const PlainJson* schema = nullptr;
    std::string display;  // e.g. items[2].name
};

// An array value turns the step into an index and the schema into its "items"; otherwise the step
// is a property name and the schema moves to properties[step]. A pointer that becomes null stays
// null for later steps, and once the value is null every further step is shown as a dotted
// property, while display keeps growing.
Located locate(const PlainJson& doc, const PlainJson& schema, const std::vector<std::string>& path) {
    Located loc{&doc, &schema, {}};
    for (const std::string& step : path) {
        const PlainJson* v = loc.value;
        const PlainJson* s = loc.schema;
        if (v && v->is_array()) {
            loc.display += "[" + step + "]";
            size_t idx = 0;
            // Only one to nine digits count as an index, so stoul can neither throw nor overflow;
            // anything else, or an index past the end, leaves the value null.
            bool numeric = !step.empty() && step.size() < 10 &&
                           step.find_first_not_of("0123456789") == std::string::npos;
            if (numeric) idx = std::stoul(step);
            loc.value = numeric && idx < v->size() ? &(*v)[idx] : nullptr;
            const PlainJson* items = nullptr;
            if (s && s->is_object()) {
                auto it = s->find("items");
                // Only the single-schema form of "items" is followed; an array of item schemas
                // leaves the schema null, and messages then fall back to generic wording.
                if (it != s->end() && it->is_object()) items = &*it;
            }
            loc.schema = items;
        } else {
            if (!loc.display.empty()) loc.display += ".";
            loc.display += step;
            const PlainJson* next = nullptr;
            if (v && v->is_object()) {
                auto it = v->find(step);
                if (it != v->end()) next = &*it;
            }
            loc.value = next;
            const PlainJson* sub = nullptr;
            if (s && s->is_object()) {
                auto props = s->find("properties");
                if (props != s->end() && props->is_object()) {
                    auto it = props->find(step);
                    if (it != props->end() && it->is_object()) sub = &*it;
                }
            }
            loc.schema = sub;
        }
    }
    return loc;
}

// Lookup of a schema keyword that tolerates a null or non-object schema (such as a boolean schema)
// by returning null.
const PlainJson* member(const PlainJson* schema, const char* key) {
    if (!schema || !schema->is_object()) return nullptr;
    auto it = schema->find(key);
    return it == schema->end() ? nullptr : &*it;
}

// A string type gives e.g. "an integer"; an array like ["string","null"] gives "a string or null",
// skipping non-string entries. No or another kind of "type" gives an empty string, which callers
// treat as unknown.
std::string describeType(const PlainJson* schema) {
    const PlainJson* t = member(schema, "type");
    if (!t) return {};
    if (t->is_string()) return withArticle(t->get<std::string>());
    if (t->is_array()) {
        std::string out;
        for (const auto& e : *t) {
            if (!e.is_string()) continue;
            if (!out.empty()) out += " or ";
            out += withArticle(e.get<std::string>());
        }
        return out;
    }
    return {};
}

// Describes one leaf error of valijson; empty for the wrappers that only
// repeat a failure below them.
std::string describe(const valijson::ValidationResults::Error& err, const PlainJson& doc,
                     const PlainJson& schema) {
    // The branches below recognise errors only by the leading words of valijson's description, so
    // they depend on its exact wording.
    const std::string& d = err.description;
    static const char* const wrappers[] = {
        "Failed to validate against schema associated with property name",
        "Failed to validate item #",
        "Failed to validate against additional properties schema",
        "Failed to validate against additional items schema",
        "Failed to validate against schema associated with pattern",
        "Failed to validate against child schema #",
        "Failed to validate against dependent schema",
    };
    // A wrapper's real cause is reported as its own leaf error, so the wrapper returns empty and
    // validate skips it.
    for (const char* w : wrappers) {
        if (startsWith(d, w)) return {};
    }

    Located loc = locate(doc, schema, pathOf(err.context));
    // A failure at the root has an empty display, so no "property ...: " prefix is added.
    const std::string where = loc.display.empty() ? std::string() : "property " + quote(loc.display) + ": ";
    const std::string value = loc.value ? plainDump(*loc.value) : std::string("the value");

    // e.g. the string "5" where the schema wants an integer reads: property "n": "5" is not an
    // integer (got a string).
    if (startsWith(d, "Value type not permitted by 'type' constraint")) {
        std::string want = describeType(loc.schema);
        if (want.empty()) return where + value + " has a type that is not allowed";
        std::string got = loc.value ? " (got " + withArticle(typeOf(*loc.value)) + ")" : std::string();
        return where + value + " is not " + want + got;
    }
    if (startsWith(d, "Failed to match against any enum values")) {
        const PlainJson* e = member(loc.schema, "enum");
        if (!e || !e->is_array()) return where + value + " is not one of the allowed values";
        std::string list;
        size_t n = 0;
        for (const auto& item : *e) {
            // The list stops after 24 values, each dumped to at most 60 bytes, so the message
            // stays bounded.
            if (n == 24) {
                list += ", …";
                break;
            }
            if (n++) list += ", ";
            list += plainDump(item, 60);
        }
        return where + value + " is not one of " + list;
    }
    if (startsWith(d, "Failed to match expected value set by 'const' constraint")) {
        const PlainJson* c = member(loc.schema, "const");
        return where + value + " must be " + (c ? plainDump(*c) : std::string("the constant value"));
    }
    if (startsWith(d, "Missing required property '")) {
        // 27 is the length of the prefix including its opening quote, so "Missing required
        // property 'id'." leaves "id'." and the rfind trims that to "id".
        std::string name = d.substr(27);
        auto end = name.rfind("'.");
        if (end != std::string::npos) name.resize(end);
        return where + "missing required property " + quote(name);
    }
    if (startsWith(d, "Object contains a property that could not be validated")) {
        auto start = d.find(": '");
        // The name starts after ": '" and loses its last two characters, the closing quote and
        // period; without that marker the name is empty.
        std::string name = start == std::string::npos ? std::string() : d.substr(start + 3);
        if (name.size() >= 2) name.resize(name.size() - 2);
        return where + "unexpected property " + quote(name);
    }
    // Must come before the plain "less than" check, whose prefix also matches this message; the
    // same holds for the two "greater than" checks. Without the schema keyword, the text after the
    // prefix in valijson's message is shown.
    if (startsWith(d, "Expected number less than or equal to")) {
        const PlainJson* m = member(loc.schema, "maximum");
        return where + value + " is greater than the maximum " + (m ? plainDump(*m) : d.substr(38));
    }
    if (startsWith(d, "Expected number less than")) {
        const PlainJson* m = member(loc.schema, "exclusiveMaximum");
        // When exclusiveMaximum is not a number (the boolean form), the bound shown comes from
        // maximum.
        if (!m || !m->is_number()) m = member(loc.schema, "maximum");
        return where + value + " must be less than " + (m ? plainDump(*m) : d.substr(26));
    }
    if (startsWith(d, "Expected number greater than or equal to")) {
        const PlainJson* m = member(loc.schema, "minimum");
        return where + value + " is less than the minimum " + (m ? plainDump(*m) : d.substr(41));
    }
    if (startsWith(d, "Expected number greater than")) {
        const PlainJson* m = member(loc.schema, "exclusiveMinimum");
        if (!m || !m->is_number()) m = member(loc.schema, "minimum");
        return where + value + " must be greater than " + (m ? plainDump(*m) : d.substr(29));
    }
    if (startsWith(d, "String should be no more than")) {
        const PlainJson* m = member(loc.schema, "maxLength");
        return where + value + " is longer than the maximum of " + (m ? plainDump(*m) : std::string("?")) +
               " characters";
    }
    if (startsWith(d, "String should be no fewer than")) {
        const PlainJson* m = member(loc.schema, "minLength");
        return where + value + " is shorter than the minimum of " + (m ? plainDump(*m) : std::string("?")) +
               " characters";
    }
    if (startsWith(d, "Failed to match regex specified by 'pattern' constraint")) {
        const PlainJson* p = member(loc.schema, "pattern");
        return where + value + " does not match the pattern " + (p ? plainDump(*p) : std::string("given"));
    }
    if (startsWith(d, "Array should contain no more than") ||
        startsWith(d, "Array should contain no fewer than")) {
        // For item-count limits valijson's own sentence is kept, prefixed with the actual count,
        // which is 0 when the value was not located.
        return where + "the array of " + std::to_string(loc.value ? loc.value->size() : 0) + " items: " + d;
    }
    // Anything else: valijson's own words, with the place.
    std::string text = d;
    // The trailing period is dropped because validate joins several messages with "; ".
    if (!text.empty() && text.back() == '.') text.pop_back();
    return where + text;
}

}  // namespace

CompiledSchema::CompiledSchema(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CompiledSchema::~CompiledSchema() = default;

// Parser errors arrive as exceptions (VALIJSON_USE_EXCEPTIONS) and become a failed Result, so no
// half-parsed schema is returned; defaults are collected only after parsing succeeds.
base::Result<std::shared_ptr<const CompiledSchema>> CompiledSchema::compile(const Json& schema) {
    auto impl = std::make_unique<Impl>();
    try {
        // The adapter reads the copy stored in Impl, which stays with the compiled schema and is
        // what describe later walks for keywords.
        impl->schemaJson = PlainJson(schema);
        valijson::SchemaParser parser;
        valijson::adapters::NlohmannJsonAdapter adapter(impl->schemaJson);
        parser.populateSchema(adapter, impl->schema);
    } catch (const std::exception& e) {
        return base::fail(std::string("invalid JSON schema: ") + e.what());
    }
    if (schema.is_object()) {
        auto props = schema.find("properties");
        if (props != schema.end() && props->is_object()) {
            for (const auto& [name, prop] : props->items()) {
                if (!prop.is_object()) continue;
                auto def = prop.find("default");
                if (def != prop.end()) impl->defaults.emplace_back(name, *def);
            }
        }
    }
    // Callers share one immutable compiled schema; fillDefaults and validate are both const.
    return std::shared_ptr<const CompiledSchema>(new CompiledSchema(std::move(impl)));
}

// Adds a collected default only when the key is absent; a key present with null keeps null, and a
// non-object value is left alone for validate to judge.
void CompiledSchema::fillDefaults(Json& value) const {
    if (!value.is_object()) return;
    for (const auto& [name, def] : impl_->defaults) {
        if (!value.contains(name)) value[name] = def;
    }
}

// Returns nullopt on success, otherwise one readable message; validation runs on the toPlain copy
// so integral floats count as integers.
std::optional<std::string> CompiledSchema::validate(const Json& value) const {
    try {
        const PlainJson doc = toPlain(value);
        valijson::adapters::NlohmannJsonAdapter target(doc);
        // The validator caches compiled "pattern" regexes by their text, which
        // does not depend on the schema; one per thread keeps them compiled.
        thread_local valijson::Validator validator;
        // The first pass, without a results object, is the common case; only a failing value is
        // validated a second time to collect every error.
        if (validator.validate(impl_->schema, target, nullptr)) return std::nullopt;
        valijson::ValidationResults results;
        validator.validate(impl_->schema, target, &results);
        std::vector<std::string> parts;
        // Identical texts, such as one leaf reached through several branches, are kept once, in
        // first-seen order.
        for (const auto& err : results) {
            std::string text = describe(err, doc, impl_->schemaJson);
            if (text.empty()) continue;
            bool seen = false;
            for (const auto& p : parts) seen = seen || p == text;
            if (!seen) parts.push_back(std::move(text));
        }
        // Every error was a wrapper or produced no text, so a generic sentence is returned instead
        // of an empty one.
        if (parts.empty()) return std::string("the value does not match the schema");
        std::string out;
        for (const auto& p : parts) {
            if (!out.empty()) out += "; ";
            out += p;
        }
        return out;
    } catch (const std::exception& e) {
        return std::string("the schema could not be applied: ") + e.what();
    }
}

}  // namespace mcp::detail
