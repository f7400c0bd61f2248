/*
 * Tests the SKILL.md frontmatter layer. ParseFrontmatter cuts the block between "---" lines from
 * the document and parses it as YAML into a Json mapping. ValidateName and ValidateFrontmatter
 * turn that mapping into problem messages. readFrontmatter reads a folder's SKILL.md from a
 * FileTree, runs both steps and checks the name against the folder. Parse errors start with
 * "SKILL.md frontmatter: ", and readFrontmatter puts the folder name in front of every message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcpskills/mcpskills.hpp"

namespace mcpskills {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

std::string repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST(ParseFrontmatter, Markers) {
    struct Case {
        const char* what;
        std::string doc;
        std::string error;  // empty: parses
    };
    const std::string notStarted = "SKILL.md does not start with YAML frontmatter (---)";
    const std::string notClosed = "SKILL.md frontmatter is not closed (---)";
    // The opening line must be exactly "---" and a line feed, optionally after one byte-order
    // mark, and CR LF endings are accepted. A closing line only has to begin with "---" at the
    // start of a line, but it cannot be the line right after the opening one.
    const std::vector<Case> cases = {
        {"plain", "---\nname: a\n---\nbody\n", ""},
        {"byte-order mark", "\xEF\xBB\xBF---\nname: a\n---\n", ""},
        {"CR LF lines", "---\r\nname: a\r\n---\r\nbody", ""},
        {"closing line with more after the hyphens", "---\nname: a\n----- end\n", ""},
        {"blank after the opening hyphens", "--- \nname: a\n---\n", notStarted},
        {"no frontmatter", "# Title\n", notStarted},
        {"empty document", "", notStarted},
        {"opening line without line feed", "---", notStarted},
        {"byte-order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF---\nname: a\n---\n", notStarted},
        {"never closed", "---\nname: a\nbody\n", notClosed},
        {"closing line directly after the opening line", "---\n---\nbody\n", notClosed},
        {"closing marker indented", "---\nname: a\n ---\n", notClosed},
    };
    for (const Case& c : cases) {
        auto fm = ParseFrontmatter(c.doc);
        if (c.error.empty()) {
            ASSERT_TRUE(fm.ok()) << c.what << ": " << fm.error().message;
            EXPECT_EQ(*fm, Json({{"name", "a"}})) << c.what;
        } else {
            ASSERT_FALSE(fm.ok()) << c.what;
            EXPECT_EQ(fm.error().message, c.error) << c.what;
        }
    }
}

TEST(ParseFrontmatter, MarkerRightAfterTheOpeningLineIsFrontmatterText) {
    // The closing marker is searched after the first line, so the "---"
    // right after the opening line is frontmatter text (a YAML document
    // marker) and the later one closes it.
    auto fm = ParseFrontmatter("---\n---\ntext\n---\n");
    ASSERT_FALSE(fm.ok());  // "---\ntext" is a YAML document holding a scalar
    EXPECT_THAT(fm.error().message, StartsWith("SKILL.md frontmatter: "));

    // A block holding only a YAML comment parses to an empty object, not an error.
    auto empty = ParseFrontmatter("---\n# only a comment\n---\n");
    ASSERT_TRUE(empty.ok()) << empty.error().message;
    EXPECT_EQ(*empty, Json::object());
}

TEST(ParseFrontmatter, ValuesKeepTheirYamlTypesAndOrder) {
    // Plain scalars are typed by YAML rules: 0x1f becomes 31 and ~ becomes null. The quoted "42"
    // and the !!str-tagged 7 stay strings, and the folded block joins its lines with a space.
    auto fm = ParseFrontmatter(
        "---\n"
        "name: demo\n"
        "version: 3\n"
        "ratio: 1.5\n"
        "hex: 0x1f\n"
        "enabled: true\n"
        "nothing: ~\n"
        "quoted: \"42\"\n"
        "tagged: !!str 7\n"
        "tags: [a, 2]\n"
        "metadata:\n"
        "  author: Anna\n"
        "  level: 2\n"
        "description: >\n"
        "  folded\n"
        "  text\n"
        "---\n"
        "# Body\n");
    ASSERT_TRUE(fm.ok()) << fm.error().message;
    const Json want =
        Json::parse(R"({"name":"demo","version":3,"ratio":1.5,"hex":31,"enabled":true,"nothing":null,
        "quoted":"42","tagged":"7","tags":["a",2],"metadata":{"author":"Anna","level":2},
        "description":"folded text"})");
    EXPECT_EQ(*fm, want);
    EXPECT_EQ(fm->dump(), want.dump());  // key order as in the document
}

TEST(ParseFrontmatter, YamlErrors) {
    // Each case fails in the YAML step, covering syntax, shape, types, aliases, nesting depth and
    // encoding, and every message carries the same prefix.
    const std::vector<std::string> docs = {
        "---\nname: [unclosed\n---\n",            // syntax error
        "---\n- a\n- b\n---\n",                   // a list, not a mapping
        "---\njust text\n---\n",                  // a scalar
        "---\nname: a\nname: b\n---\n",           // duplicate key
        "---\n? [a, b]\n: c\n---\n",              // key that is not a scalar
        "---\nn: !!int abc\n---\n",               // tag that does not fit
        "---\na: &x [*x]\n---\n",                 // alias into itself
        "---\n" + repeat("[", 3000) + "\n---\n",  // nesting too deep
        "---\nname: caf\xe9\n---\n",              // not UTF-8
        "---\nname: \"\\ud800\"\n---\n",          // escape of a lone surrogate
    };
    for (const std::string& doc : docs) {
        auto fm = ParseFrontmatter(doc);
        ASSERT_FALSE(fm.ok()) << doc.substr(0, 40);
        EXPECT_THAT(fm.error().message, StartsWith("SKILL.md frontmatter: ")) << doc.substr(0, 40);
    }
    auto dup = ParseFrontmatter("---\nname: a\nname: b\n---\n");
    // The YAML message names the key and both lines, counted from 1 within the frontmatter.
    EXPECT_EQ(dup.error().message,
              "SKILL.md frontmatter: yaml: line 2: mapping key \"name\" already defined at line 1");
}

TEST(ParseFrontmatter, AliasExpansionIsBounded) {
    // Each level doubles the values; 30 levels would be a billion.
    std::string doc = "---\nl0: &l0 [x, x]\n";
    for (int i = 1; i < 30; ++i) {
        doc += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [*l" + std::to_string(i - 1) +
               ", *l" + std::to_string(i - 1) + "]\n";
    }
    doc += "---\n";
    auto fm = ParseFrontmatter(doc);
    ASSERT_FALSE(fm.ok());
    EXPECT_EQ(fm.error().message, "SKILL.md frontmatter: yaml: document expands to too many values");
}

TEST(ValidateName, Rules) {
    const std::string pattern = ": only a-z, 0-9 and single hyphens, not at the start or end";
    // An empty result means a valid name. Length is checked before the pattern, so 65 upper-case
    // letters report only the length.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"label-sheet", ""},
        {"a", ""},
        {"3d-print2", ""},
        {std::string(64, 'a'), ""},
        {"", "name is empty"},
        {std::string(65, 'a'), "name has 65 characters, at most 64 allowed"},
        {std::string(65, 'A'), "name has 65 characters, at most 64 allowed"},  // length is checked first
        {"Label-Sheet", "name \"Label-Sheet\"" + pattern},
        {"label--sheet", "name \"label--sheet\"" + pattern},
        {"-label", "name \"-label\"" + pattern},
        {"label-", "name \"label-\"" + pattern},
        {"-", "name \"-\"" + pattern},
        {"label_sheet", "name \"label_sheet\"" + pattern},
        {"la\"bel\n\x01\xff", "name \"la\\\"bel\\n\\x01\\xff\"" + pattern},
        {"caf\xC3\xA9", "name \"caf\xC3\xA9\"" + pattern},
    };
    // The message escapes the quote, the line feed, and control or stray bytes as \x01 and \xff.
    // Valid multi-byte UTF-8 is copied as it is, yet it still breaks the a-z rule.
    for (const auto& [name, want] : cases) EXPECT_EQ(ValidateName(name), want) << name;
}

// Parses a frontmatter block written as YAML lines.
Json frontmatter(const std::string& yaml) {
    auto fm = ParseFrontmatter("---\n" + yaml + "\n---\n");
    EXPECT_TRUE(fm.ok()) << yaml << ": " << fm.error().message;
    // A failed parse yields an empty object, so validation still runs and its expectation fails
    // too.
    return fm.ok() ? *fm : Json::object();
}

TEST(ValidateFrontmatter, Rules) {
    // ok holds the two required keys; optional keys such as license and allowed-tools pass without
    // checks.
    const std::string ok = "name: demo\ndescription: Does things.\n";
    const std::string e1024 = repeat("\xC3\xA9", 1024);  // 1024 characters, 2048 bytes
    struct Case {
        std::string yaml;
        std::vector<std::string> problems;
    };
    // Description length counts characters, not bytes: 1024 two-byte characters pass and one more
    // character fails. Whitespace-only text, including escaped Unicode spaces, and non-string
    // values both count as missing, and a non-string or absent name is reported as empty.
    const std::vector<Case> cases = {
        {ok, {}},
        {ok + "license: MIT\nallowed-tools: [a, b]", {}},
        {"name: demo\ndescription: " + e1024, {}},
        {"name: demo\ndescription: " + e1024 + "e",
         {"description has 1025 characters, at most 1024 allowed"}},
        {"name: demo\ndescription: \"   \"", {"description is missing or empty"}},
        {"name: demo\ndescription: \"\\u00a0\\u3000\"", {"description is missing or empty"}},
        {"name: demo\ndescription: 5", {"description is missing or empty"}},
        {"name: demo", {"description is missing or empty"}},
        {"name: 5\ndescription: d", {"name is empty"}},
        {"description: d", {"name is empty"}},
        {ok + "compatibility: needs a camera", {}},
        {ok + "compatibility: " + std::string(500, 'c'), {}},
        {ok + "compatibility: " + std::string(501, 'c'),
         {"compatibility must be a string of 1-500 characters"}},
        {ok + "compatibility: \"\"", {"compatibility must be a string of 1-500 characters"}},
        {ok + "compatibility: 3", {"compatibility must be a string of 1-500 characters"}},
        {ok + "compatibility:", {"compatibility must be a string of 1-500 characters"}},
        {ok + "metadata:\n  author: Anna\n  version: \"1\"", {}},
        {ok + "metadata: [a, b]", {"metadata must be a mapping"}},
        {ok + "metadata: text", {"metadata must be a mapping"}},
        {ok + "metadata:\n  author: Anna\n  version: 1", {"metadata.version must be a string"}},
        {"name: Bad_Name\ndescription: \" \"\ncompatibility: \"\"\nmetadata:\n  a: 1\n  b: [x]\n  c: ok",
         {"name \"Bad_Name\": only a-z, 0-9 and single hyphens, not at the start or end",
          "description is missing or empty", "compatibility must be a string of 1-500 characters",
          "metadata.a must be a string", "metadata.b must be a string"}},
    };
    // compatibility must be a string of 1 to 500 characters, so an empty value, a number or a key
    // with no value fails. Each metadata value must be a string, so an unquoted 1 fails. All
    // problems are collected in the order name, description, compatibility, then metadata keys.
    for (const Case& c : cases) {
        EXPECT_EQ(ValidateFrontmatter(frontmatter(c.yaml)), c.problems) << c.yaml.substr(0, 80);
    }
    // Input that is not an object reports only the two required keys as missing.
    EXPECT_THAT(ValidateFrontmatter(Json::array()),
                ElementsAre("name is empty", "description is missing or empty"));
}

TEST(Digest, Sha256) {
    EXPECT_EQ(Digest("abc"), "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Digest(""), "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The length 2 keeps the embedded NUL; the result is "sha256:" plus 64 hex digits, 71
    // characters.
    EXPECT_EQ(Digest(std::string("\0\xff", 2)).size(), 7u + 64u);
}

// readFrontmatter puts "folder: " before parse and validation errors and joins several validation
// problems with "; ". A missing file gives readFile's message unchanged, and "." is refused
// outright.
TEST(ReadFrontmatter, Errors) {
    FileTree tree;
    tree.files["SKILL.md"] = "---\nname: top\ndescription: d\n---\n";
    tree.files["good/SKILL.md"] = "---\nname: good\ndescription: d\n---\n";
    tree.files["group/nested/SKILL.md"] = "---\nname: nested\ndescription: d\n---\n";
    tree.files["plain/SKILL.md"] = "# no frontmatter\n";
    tree.files["bad/SKILL.md"] = "---\nname: Bad\nmetadata: [1]\n---\n";
    tree.files["other/SKILL.md"] = "---\nname: something-else\ndescription: d\n---\n";
    tree.files["yaml/SKILL.md"] = "---\nname: [\n---\n";

    auto good = readFrontmatter(tree, "good");
    ASSERT_TRUE(good.ok()) << good.error().message;
    EXPECT_EQ(*good, Json({{"name", "good"}, {"description", "d"}}));
    // The nested folder passes because the name is compared with its last path element, here
    // "nested".
    EXPECT_TRUE(readFrontmatter(tree, "group/nested").ok());

    const std::vector<std::pair<std::string, std::string>> cases = {
        {".", "SKILL.md at the top of the skills directory: each skill needs its own directory"},
        {"missing", "open missing/SKILL.md: file does not exist"},
        {"plain", "plain: SKILL.md does not start with YAML frontmatter (---)"},
        {"bad",
         "bad: name \"Bad\": only a-z, 0-9 and single hyphens, not at the start or end; description is "
         "missing or "
         "empty; metadata must be a mapping"},
        {"other", "other: frontmatter name \"something-else\" must equal the directory name"},
    };
    for (const auto& [folder, want] : cases) {
        auto fm = readFrontmatter(tree, folder);
        ASSERT_FALSE(fm.ok()) << folder;
        EXPECT_EQ(fm.error().message, want);
    }
    auto yaml = readFrontmatter(tree, "yaml");
    ASSERT_FALSE(yaml.ok());
    // The folder here is named "yaml", so the message starts with that folder prefix and then the
    // parse error.
    EXPECT_THAT(yaml.error().message, StartsWith("yaml: SKILL.md frontmatter: "));
}

}  // namespace
}  // namespace mcpskills
