/*
 * Checks how CompiledSchema compiles, what validate reports for each kind of violation, how
 * fillDefaults fills in defaults, and the base64Encode and quote helpers. validate returns an
 * optional problem string, and an empty optional means the value is valid.
 */
#include <gtest/gtest.h>

#include "mcp/detail.hpp"

namespace mcp::detail {
namespace {

// Records a failure instead of aborting when compilation fails, and returns null then, so callers
// stop the test with ASSERT_TRUE.
std::shared_ptr<const CompiledSchema> compile(const char* text) {
    auto r = CompiledSchema::compile(Json::parse(text));
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value() : nullptr;
}

TEST(SchemaTest, Messages) {
    auto schema = compile(R"({
        "type": "object",
        "properties": {
            "name": {"type": "string", "minLength": 2, "maxLength": 4, "pattern": "^[a-z]+$"},
            "size": {"type": ["integer", "null"], "exclusiveMinimum": 0},
            "tags": {"type": "array", "items": {"type": "string"}},
            "inner": {"type": "object", "properties": {"level": {"enum": ["L", "M"]}}, "required": ["level"],
                      "additionalProperties": false}
        },
        "additionalProperties": false
    })");
    ASSERT_TRUE(schema);
    struct Case {
        const char* value;
        const char* message;  // empty: valid
    };
    // The number 3.0 passes the integer type, so integers are judged by value. Nested paths are
    // built as name.child for objects and name[index] for arrays.
    const Case cases[] = {
        {R"({"name": "ab", "size": 3, "tags": ["x"], "inner": {"level": "M"}})", ""},
        {R"({"size": 3.0})", ""},
        {R"({"size": null})", ""},
        {R"({"name": "a"})", R"(property "name": "a" is shorter than the minimum of 2 characters)"},
        {R"({"name": "abcde"})", R"(property "name": "abcde" is longer than the maximum of 4 characters)"},
        {R"({"name": "AB"})", R"(property "name": "AB" does not match the pattern "^[a-z]+$")"},
        {R"({"size": 0})", R"(property "size": 0 must be greater than 0)"},
        {R"({"size": "3"})", R"(property "size": "3" is not an integer or null (got a string))"},
        {R"({"tags": ["x", 5]})", R"(property "tags[1]": 5 is not a string (got an integer))"},
        {R"({"inner": {"level": "Q"}})", R"(property "inner.level": "Q" is not one of "L", "M")"},
        {R"({"inner": {}})", R"(property "inner": missing required property "level")"},
        {R"({"other": 1})", R"(unexpected property "other")"},
    };
    for (const Case& c : cases) {
        auto problem = schema->validate(Json::parse(c.value));
        if (*c.message == 0) {
            EXPECT_FALSE(problem) << c.value << ": " << problem.value_or("");
        } else {
            // value_or("valid") turns an unexpected pass into a string that never equals an
            // expected message.
            EXPECT_EQ(problem.value_or("valid"), c.message) << c.value;
        }
    }
}

TEST(SchemaTest, DefaultsAndBadSchemas) {
    auto schema = compile(R"({"type": "object", "properties": {
        "a": {"type": "string", "default": "x"}, "b": {"type": "integer", "default": 2}, "c": {"type": "string"}}})");
    ASSERT_TRUE(schema);
    // Only a is added: b keeps its given 5 and c has no default. The dump shows the added key
    // after the existing one.
    Json v = {{"b", 5}};
    schema->fillDefaults(v);
    EXPECT_EQ(v.dump(), R"({"b":5,"a":"x"})");

    EXPECT_FALSE(
        CompiledSchema::compile(Json::parse(R"({"type": "object", "properties": {"a": {"type": 7}}})")).ok());
    EXPECT_FALSE(CompiledSchema::compile(Json::parse(R"({"$ref": "http://example.com/x.json"})")).ok());
}

TEST(SchemaTest, Base64AndQuote) {
    EXPECT_EQ(base64Encode(""), "");
    // One input byte gives two characters plus two padding signs, two bytes give three plus one,
    // and three bytes give four with none. A fourth byte starts the pattern again.
    EXPECT_EQ(base64Encode("f"), "Zg==");
    EXPECT_EQ(base64Encode("fo"), "Zm8=");
    EXPECT_EQ(base64Encode("foo"), "Zm9v");
    EXPECT_EQ(base64Encode("foob"), "Zm9vYg==");
    // The quote, backslash and newline get backslash escapes, and the control byte comes out as a
    // \x01 escape.
    EXPECT_EQ(quote("a\"b\\c\n\x01"), R"("a\"b\\c\n\x01")");
}

}  // namespace
}  // namespace mcp::detail
