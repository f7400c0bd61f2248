/*
 * Tests the in-memory skill catalog from end to end. FileTree maps slash-separated paths to file
 * bytes and supports walking, sub-trees and reads. mimeType picks a type by extension and then by
 * content, and skillRoots finds every folder that holds SKILL.md. load turns a tree plus a URI
 * scheme into a Catalog that answers list, get, readDir and read. Each test fills a tree's files
 * map, loads it, and compares the JSON result or the error code and message; request errors use
 * -32602, the JSON-RPC invalid-params code.
 */
#include "mcpskills/catalog.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mcpskills/mcpskills.hpp"

namespace mcpskills {
namespace {

using ::testing::ElementsAre;

// Minimal SKILL.md text: a frontmatter block with name and description between "---" lines, then a
// heading. The default description lets callers pass only a name and still get a document that
// loads.
std::string skillDoc(const std::string& name, const std::string& description = "Does things.") {
    return "---\nname: " + name + "\ndescription: " + description + "\n---\n# " + name + "\n";
}

// Two skills; beta has a sub-folder, a script and a binary file.
FileTree sampleTree() {
    FileTree t;
    t.files["beta/SKILL.md"] = skillDoc("beta", "Second skill.");
    t.files["beta/scripts/run.sh"] = "#!/bin/sh\necho hi\n";
    // The explicit length 3 keeps the leading NUL byte, where the plain literal constructor would
    // stop.
    t.files["beta/data.bin"] = std::string("\x00\xff\xfe", 3);
    t.files["beta/README"] = "plain text";
    t.files["alpha/SKILL.md"] = skillDoc("alpha", "First skill.");
    return t;
}

// Loads the tree or records a non-fatal failure. gtest builds the streamed message only when the
// check fails, so error() is not reached on success. The empty Catalog lets the test carry on to
// its own checks.
Catalog loadOrDie(const FileTree& tree, const std::string& scheme = "skill") {
    auto c = load(tree, scheme);
    EXPECT_TRUE(c.ok()) << c.error().message;
    return c.ok() ? std::move(*c) : Catalog{};
}

std::vector<std::string> paths(const FileTree& tree, const std::string& dir) {
    std::vector<std::string> out;
    // Records every visited path in visit order, with a trailing "/" on directories; returning an
    // empty Status keeps the walk going.
    auto st = tree.walk(dir, [&](const std::string& path, bool isDir) -> base::Status {
        out.push_back(path + (isDir ? "/" : ""));
        return {};
    });
    EXPECT_TRUE(st.ok());
    return out;
}

TEST(FileTree, WalkIsDepthFirstInByteWiseNameOrder) {
    FileTree t;
    t.files["a/z"] = "";
    t.files["a-c/x"] = "";  // "a-c/x" sorts before "a/z" as a path, but "a" before "a-c" as a name
    t.files["a/b/c"] = "";
    t.files["B"] = "";
    // Names compare byte-wise, so upper-case "B" (0x42) comes before "a" (0x61), and the starting
    // folder itself is reported first as "./".
    EXPECT_THAT(paths(t, "."), ElementsAre("./", "B", "a/", "a/b/", "a/b/c", "a/z", "a-c/", "a-c/x"));
    EXPECT_THAT(paths(t, "a"), ElementsAre("a/", "a/b/", "a/b/c", "a/z"));
    EXPECT_FALSE(t.walk("nothing", [](const std::string&, bool) { return base::Status(); }).ok());
}

TEST(FileTree, SubAndRead) {
    FileTree t;
    t.files["skills/x/SKILL.md"] = "doc";
    t.files["skillset/y"] = "other";
    // "skills" must match a whole path element: "skillset/y" shares the prefix but is left out,
    // and the sub-tree's paths lose the "skills/" part.
    auto sub = t.sub("skills");
    ASSERT_TRUE(sub.ok());
    EXPECT_EQ(sub->files, (std::map<std::string, std::string>{{"x/SKILL.md", "doc"}}));
    EXPECT_EQ(t.sub(".")->files, t.files);

    EXPECT_EQ(t.sub("absent").error().message, "open absent: file does not exist");
    EXPECT_EQ(t.sub("skills/x/SKILL.md").error().message, "open skills/x/SKILL.md: file does not exist");
    // Each of these is refused as an invalid name rather than as a missing path: an empty name, a
    // leading or trailing slash, a ".." element and an empty element.
    for (const char* bad : {"", "/skills", "skills/", "../skills", "skills//x"}) {
        EXPECT_EQ(t.sub(bad).error().message, "sub " + std::string(bad) + ": invalid name");
    }
    EXPECT_EQ(*t.readFile("skills/x/SKILL.md"), "doc");
    EXPECT_EQ(t.readFile("skills/x").error().message, "open skills/x: file does not exist");
}

TEST(MimeType, ByExtensionThenContent) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SKILL.md", "text/markdown"},     {"notes.MarkDown", "text/markdown"}, {"tool.PY", "text/x-python"},
        {"run.sh", "text/x-shellscript"},  {"schema.json", "application/json"}, {"logo.png", "image/png"},
        {"README", "text/plain"},          {"dir.md/README", "text/plain"},  // only the last element counts
        {"data.unknownext", "text/plain"},
    };
    // The content "text" is plain text, so only the extension decides the type; it is matched
    // case-insensitively on the last path element.
    for (const auto& [name, want] : cases) EXPECT_EQ(mimeType(name, "text"), want) << name;
    // Without a known extension, content that is not text gives application/octet-stream, but a
    // known extension wins even over such content, as x.md shows.
    EXPECT_EQ(mimeType("data.bin", std::string("\x00\xff", 2)), "application/octet-stream");
    EXPECT_EQ(mimeType("data", "\xc3\x28"), "application/octet-stream");
    EXPECT_EQ(mimeType("x.md", "\xff"), "text/markdown");
}

TEST(SkillRoots, SortedFoldersOfEverySkillMd) {
    FileTree t;
    t.files["b/SKILL.md"] = "";
    t.files["a/x/SKILL.md"] = "";
    t.files["a-b/SKILL.md"] = "";
    t.files["a/skill.md"] = "";  // the name must match exactly
    t.files["SKILL.md"] = "";
    // Roots are sorted as whole strings, so "a-b" comes before "a/x" ('-' sorts before '/'),
    // unlike walk order; a top-level SKILL.md gives ".".
    EXPECT_THAT(*skillRoots(t), ElementsAre(".", "a-b", "a/x", "b"));
}

// Skills come out ordered by URI. Each carries its frontmatter and its files sorted byte-wise
// (README, SKILL.md, data.bin, scripts/run.sh), each file with a "sha256:" digest and a byte size.
// Comparing dump() strings also checks key order.
TEST(Catalog, ListOrderAndShape) {
    Catalog c = loadOrDie(sampleTree());
    auto res = c.list(Json::object());
    ASSERT_TRUE(res.ok());
    const Json want = {
        {"resultType", "complete"},
        {"skills",
         {{{"uri", "skill://alpha/SKILL.md"},
           {"frontmatter", {{"name", "alpha"}, {"description", "First skill."}}},
           {"resources",
            {{{"uri", "skill://alpha/SKILL.md"},
              {"digest", Digest(skillDoc("alpha", "First skill."))},
              {"size", skillDoc("alpha", "First skill.").size()}}}}},
          {{"uri", "skill://beta/SKILL.md"},
           {"frontmatter", {{"name", "beta"}, {"description", "Second skill."}}},
           {"resources",
            {{{"uri", "skill://beta/README"}, {"digest", Digest("plain text")}, {"size", 10}},
             {{"uri", "skill://beta/SKILL.md"},
              {"digest", Digest(skillDoc("beta", "Second skill."))},
              {"size", skillDoc("beta", "Second skill.").size()}},
             {{"uri", "skill://beta/data.bin"},
              {"digest", Digest(std::string("\x00\xff\xfe", 3))},
              {"size", 3}},
             {{"uri", "skill://beta/scripts/run.sh"},
              {"digest", Digest("#!/bin/sh\necho hi\n")},
              {"size", 18}}}}}}},
        {"ttlMs", 300000},
        {"cacheScope", "public"},
    };
    EXPECT_EQ(res->dump(), want.dump());

    // The cursor is ignored; there is no paging.
    EXPECT_EQ(c.list(Json{{"cursor", "x"}, {"_meta", Json::object()}})->dump(), want.dump());

    // params must be an object whose cursor, when present, is a string and whose _meta is an
    // object; anything else fails with -32602.
    for (const Json& bad : {Json::array(), Json{{"cursor", 5}}, Json{{"_meta", "x"}}}) {
        auto err = c.list(bad);
        ASSERT_FALSE(err.ok()) << bad;
        EXPECT_EQ(err.error().code, -32602);
    }
}

TEST(Catalog, EmptyTreeListsNoSkills) {
    Catalog c = loadOrDie(FileTree{});
    EXPECT_EQ(c.list(Json::object())->at("skills"), Json::array());
}

TEST(Catalog, Get) {
    Catalog c = loadOrDie(sampleTree());
    auto ok = c.get(Json{{"uri", "skill://beta/SKILL.md"}});
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->at("resultType"), "complete");
    EXPECT_EQ(ok->at("skill").at("uri"), "skill://beta/SKILL.md");
    EXPECT_EQ(ok->at("skill").at("resources").size(), 4u);
    EXPECT_EQ(ok->at("ttlMs"), 300000);
    EXPECT_EQ(ok->at("cacheScope"), "public");

    // get accepts only a skill's exact SKILL.md URI, case included. The message quotes the URI
    // with JSON escapes, and a missing uri is quoted as an empty string.
    const std::vector<std::pair<Json, std::string>> errors = {
        {Json{{"uri", "skill://beta"}}, "not a skill served here: \"skill://beta\""},
        {Json{{"uri", "skill://beta/README"}}, "not a skill served here: \"skill://beta/README\""},
        {Json{{"uri", "skill://Beta/SKILL.md"}}, "not a skill served here: \"skill://Beta/SKILL.md\""},
        {Json{{"uri", "a\"b\n"}}, "not a skill served here: \"a\\\"b\\n\""},
        {Json::object(), "not a skill served here: \"\""},
    };
    for (const auto& [params, message] : errors) {
        auto err = c.get(params);
        ASSERT_FALSE(err.ok()) << params;
        EXPECT_EQ(err.error().code, -32602);
        EXPECT_EQ(err.error().message, message);
        // Unlike read errors, get errors carry no data field.
        EXPECT_FALSE(err.error().data.has_value());
    }
    auto wrongType = c.get(Json{{"uri", 1}});
    ASSERT_FALSE(wrongType.ok());
    EXPECT_EQ(wrongType.error().code, -32602);
}

TEST(Catalog, ReadDir) {
    Catalog c = loadOrDie(sampleTree());
    const Json beta = Json::parse(R"({"resultType":"complete","resources":[
        {"uri":"skill://beta/README","name":"README","mimeType":"text/plain"},
        {"uri":"skill://beta/SKILL.md","name":"SKILL.md","mimeType":"text/markdown"},
        {"uri":"skill://beta/data.bin","name":"data.bin","mimeType":"application/octet-stream"},
        {"uri":"skill://beta/scripts","name":"scripts","mimeType":"inode/directory"}]})");
    // The trailing slash is optional. Entries list one level only, and a sub-folder is shown as
    // inode/directory rather than by its files.
    EXPECT_EQ(*c.readDir(Json{{"uri", "skill://beta"}}), beta);
    EXPECT_EQ(*c.readDir(Json{{"uri", "skill://beta/"}}), beta);
    EXPECT_EQ(
        c.readDir(Json{{"uri", "skill://beta/scripts/"}})->at("resources"),
        Json::parse(
            R"([{"uri":"skill://beta/scripts/run.sh","name":"run.sh","mimeType":"text/x-shellscript"}])"));

    // Empty elements, the scheme root, ".", a file URI and a URI without the scheme are all
    // refused, and this message quotes the URI verbatim.
    for (const char* uri :
         {"skill://beta//", "skill://", "skill://.", "skill:///", "skill://beta/SKILL.md", "beta"}) {
        auto err = c.readDir(Json{{"uri", uri}});
        ASSERT_FALSE(err.ok()) << uri;
        EXPECT_EQ(err.error().code, -32602);
        EXPECT_EQ(err.error().message, "not a directory resource: \"" + std::string(uri) + "\"");
    }
}

TEST(Catalog, Read) {
    Catalog c = loadOrDie(sampleTree());
    // read returns a list of contents: a text type fills text, while octet-stream content goes
    // into blob as raw bytes.
    auto md = c.read("skill://alpha/SKILL.md");
    ASSERT_TRUE(md.ok());
    ASSERT_EQ(md->size(), 1u);
    EXPECT_EQ((*md)[0].uri, "skill://alpha/SKILL.md");
    EXPECT_EQ((*md)[0].mimeType, "text/markdown");
    EXPECT_EQ((*md)[0].text, skillDoc("alpha", "First skill."));
    EXPECT_FALSE((*md)[0].blob.has_value());

    auto bin = c.read("skill://beta/data.bin");
    ASSERT_TRUE(bin.ok());
    EXPECT_EQ((*bin)[0].mimeType, "application/octet-stream");
    EXPECT_FALSE((*bin)[0].text.has_value());
    EXPECT_EQ((*bin)[0].blob, std::string("\x00\xff\xfe", 3));

    // Only exact file URIs resolve: case matters, a folder is not a file, and a trailing slash
    // breaks the match. The error data names the URI that was asked for.
    for (const char* uri : {"skill://alpha/skill.md", "skill://alpha", "skill://alpha/SKILL.md/"}) {
        auto err = c.read(uri);
        ASSERT_FALSE(err.ok()) << uri;
        EXPECT_EQ(err.error().code, -32602);
        EXPECT_EQ(err.error().message, "Resource not found");
        EXPECT_EQ(err.error().data, Json({{"uri", uri}}));
    }
}

TEST(Catalog, SchemeAndNestedSkills) {
    FileTree t;
    t.files["outer/SKILL.md"] = skillDoc("outer");
    t.files["outer/inner/SKILL.md"] = skillDoc("inner");
    Catalog c = loadOrDie(t, "docs");
    ASSERT_EQ(c.skills.size(), 2u);
    EXPECT_EQ(c.skills[0].uri, "docs://outer/SKILL.md");
    EXPECT_EQ(c.skills[1].uri, "docs://outer/inner/SKILL.md");
    // The outer skill also owns the inner one's files; each file is stored once.
    EXPECT_EQ(c.skills[0].resources.size(), 2u);
    EXPECT_EQ(c.skills[1].resources.size(), 1u);
    EXPECT_EQ(c.files.size(), 2u);
    EXPECT_EQ(c.readDir(Json{{"uri", "docs://outer"}})->at("resources").size(), 2u);
    EXPECT_TRUE(c.readDir(Json{{"uri", "docs://outer/inner"}}).ok());
}

TEST(Load, Failures) {
    FileTree top = sampleTree();
    top.files["SKILL.md"] = skillDoc("top");
    // A top-level SKILL.md makes load refuse the whole tree, even though alpha and beta are valid.
    EXPECT_EQ(load(top, "skill").error().message,
              "SKILL.md at the top of the skills directory: each skill needs its own directory");

    FileTree bad = sampleTree();
    // The YAML value "\"\"" is an empty string, so the description check fails, and load reports
    // it under the folder name.
    bad.files["gamma/SKILL.md"] = skillDoc("gamma", "\"\"");
    EXPECT_EQ(load(bad, "skill").error().message, "gamma: description is missing or empty");

    FileTree many;
    many.files["big/SKILL.md"] = skillDoc("big");
    for (int i = 0; i < 512; ++i) many.files["big/f" + std::to_string(i)] = "x";
    const std::string docSize = std::to_string(skillDoc("big").size());
    // The message counts files and bytes per skill: 512 one-byte files plus SKILL.md make 513
    // files, and 512 plus the document size in bytes.
    EXPECT_EQ(load(many, "skill").error().message,
              "big: 513 files / " + std::to_string(512 + skillDoc("big").size()) +
                  " bytes exceed the limits (512 files, 16777216 bytes)");
    many.files.erase("big/f0");
    EXPECT_TRUE(load(many, "skill").ok());  // 512 files pass

    FileTree large;
    large.files["big/SKILL.md"] = skillDoc("big");
    // With SKILL.md, the blob fills the skill to exactly 16777216 bytes; one more byte makes
    // 16777217 and fails.
    large.files["big/blob"] = std::string(16777216 - skillDoc("big").size(), 'x');
    EXPECT_TRUE(load(large, "skill").ok());  // exactly 16 MiB passes
    large.files["big/blob"] += "x";
    EXPECT_EQ(load(large, "skill").error().message,
              "big: 2 files / 16777217 bytes exceed the limits (512 files, 16777216 bytes)");
}

}  // namespace
}  // namespace mcpskills
