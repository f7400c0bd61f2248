/*
 * Checks that Serve publishes a skills directory tree on an MCP server through resources/list,
 * resources/read, resources/directory/read, skills/list and skills/get. Each test gets a fresh
 * fixture with its own server and session, so registrations from one test never reach another.
 * Requests go through call, which wraps them as JSON-RPC messages with rising ids and hands back
 * the reply. The tests cover the bundled test skills, a custom URI scheme and ttl with a binary
 * file, and a failing tree that must leave the server with no skill methods or resources.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "mcp/mcp.hpp"
#include "mcpskills/mcpskills.hpp"
#include "skillFiles.hpp"

namespace mcpskills {
namespace {

// Expected skill names in the order both the resource list and the skills list return them; index
// 3 is label-sheet, which the skills/get check relies on.
const char* const kNames[] = {"contact-card", "event-invite",        "girocode-from-invoice",
                              "label-sheet",  "medicine-pack-check", "wifi-guest-access"};

mcp::ServerOptions serverOptions() {
    mcp::ServerOptions o;
    o.name = "test";
    o.version = "0";
    // The server declares resources and the skills extension with directoryRead enabled, next to
    // which Serve adds its handlers.
    o.capabilities = Json{{"resources", Json::object()},
                          {"extensions", {{"io.modelcontextprotocol/skills", {{"directoryRead", true}}}}}};
    // A single worker is enough because the fixture calls handle directly and synchronously.
    o.workers = 1;
    return o;
}

class ServeTest : public ::testing::Test {
protected:
    // Sends one request and returns the whole response.
    Json call(const std::string& method, const Json& params = nullptr) {
        // The id is pre-incremented, so the first request carries id 1 and no two requests in a
        // test share one.
        Json msg = {{"jsonrpc", "2.0"}, {"id", ++id_}, {"method", method}};
        // A null params argument leaves the params member out of the message entirely rather than
        // sending null.
        if (!params.is_null()) msg["params"] = params;
        auto r = server_.handle(msg, session_);
        EXPECT_TRUE(r.has_value());
        // When handle gives no reply, the expectation above records the failure and a null Json is
        // returned so later lookups fail inside the test.
        return r.value_or(Json());
    }

    mcp::Server server_{serverOptions()};
    mcp::Session session_;
    int id_ = 0;
};

TEST_F(ServeTest, BuiltInSkillsThroughTheServer) {
    // Serve returns the parsed skills in order, so the i-th skill's frontmatter lines up with the
    // i-th resource below.
    auto skills = Serve(server_, *testdata::skillFiles().sub("skills"));
    ASSERT_TRUE(skills.ok()) << skills.error().message;
    ASSERT_EQ(skills->size(), 6u);

    // The resource list shows each SKILL.md under its skill's name and description.
    Json resources = call("resources/list").at("result").at("resources");
    ASSERT_EQ(resources.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        const Json& r = resources[i];
        EXPECT_EQ(r.at("uri"), "skill://" + std::string(kNames[i]) + "/SKILL.md");
        EXPECT_EQ(r.at("name"), kNames[i]);
        EXPECT_EQ(r.at("description"), (*skills)[i].frontmatter.at("description"));
        EXPECT_EQ(r.at("mimeType"), "text/markdown");
    }

    Json read = call("resources/read", {{"uri", "skill://contact-card/SKILL.md"}}).at("result");
    ASSERT_EQ(read.at("contents").size(), 1u);
    EXPECT_EQ(read.at("contents")[0].at("mimeType"), "text/markdown");
    EXPECT_EQ(read.at("contents")[0].at("text"),
              testdata::skillFiles().files.at("skills/contact-card/SKILL.md"));

    // A skill URI without the /SKILL.md file part is not a resource, and the error echoes the
    // requested uri in its data.
    Json missing = call("resources/read", {{"uri", "skill://contact-card"}});
    EXPECT_EQ(missing.at("error"), Json({{"code", -32602},
                                         {"message", "Resource not found"},
                                         {"data", {{"uri", "skill://contact-card"}}}}));

    Json list = call("skills/list").at("result");
    // A string cursor is accepted but ignored: the single page comes back unchanged and no
    // nextCursor is offered.
    EXPECT_EQ(call("skills/list", {{"cursor", "x"}}).at("result"), list);
    EXPECT_FALSE(list.contains("nextCursor"));
    EXPECT_EQ(list.at("resultType"), "complete");
    // With no Options passed, the list reports a ttl of 300000 ms; the second test shows the value
    // changing to 1000.
    EXPECT_EQ(list.at("ttlMs"), 300000);
    EXPECT_EQ(list.at("cacheScope"), "public");
    ASSERT_EQ(list.at("skills").size(), 6u);
    const Json& first = list.at("skills")[0];
    EXPECT_EQ(first.at("uri"), "skill://contact-card/SKILL.md");
    EXPECT_EQ(first.at("frontmatter").at("name"), "contact-card");
    // Each skill lists its files with a digest and byte size; contact-card holds only SKILL.md, so
    // there is one entry.
    EXPECT_EQ(
        first.at("resources"),
        Json::array({{{"uri", "skill://contact-card/SKILL.md"},
                      {"digest", Digest(testdata::skillFiles().files.at("skills/contact-card/SKILL.md"))},
                      {"size", testdata::skillFiles().files.at("skills/contact-card/SKILL.md").size()}}}));

    Json get = call("skills/get", {{"uri", "skill://label-sheet/SKILL.md"}}).at("result");
    // skills/get returns exactly the entry skills/list gave for the same skill, here index 3.
    EXPECT_EQ(get.at("skill"), list.at("skills")[3]);
    EXPECT_EQ(call("skills/get", {{"uri", "skill://contact-card"}}).at("error"),
              Json({{"code", -32602}, {"message", "not a skill served here: \"skill://contact-card\""}}));

    // A trailing slash makes the URI a directory, whose read lists the files under it by bare file
    // name.
    Json dir = call("resources/directory/read", {{"uri", "skill://contact-card/"}}).at("result");
    EXPECT_EQ(dir, Json::parse(R"({"resultType":"complete","resources":[
        {"uri":"skill://contact-card/SKILL.md","name":"SKILL.md","mimeType":"text/markdown"}]})"));
    // An empty path segment after the skill name is rejected as not a directory.
    EXPECT_EQ(call("resources/directory/read", {{"uri", "skill://contact-card//"}}).at("error").at("message"),
              "not a directory resource: \"skill://contact-card//\"");
    // A cursor that is not a string is rejected, unlike the string cursor accepted above.
    EXPECT_EQ(call("skills/list", {{"cursor", 1}}).at("error").at("code"), -32602);
}

TEST_F(ServeTest, OptionsAndBinaryFiles) {
    FileTree t;
    t.files["tool/SKILL.md"] = "---\nname: tool\ndescription: A tool.\n---\n";
    // The explicit length of 6 keeps the bytes after the embedded NUL, which the pointer-only
    // constructor would drop.
    t.files["tool/blob"] = std::string("\x89PNG\x00\xff", 6);
    auto skills = Serve(server_, t, Options{"docs", 1000});
    ASSERT_TRUE(skills.ok()) << skills.error().message;
    EXPECT_EQ(call("skills/list").at("result").at("ttlMs"), 1000);
    // Content that is not text is returned in an encoded blob field with the octet-stream type,
    // not as text.
    Json read = call("resources/read", {{"uri", "docs://tool/blob"}}).at("result").at("contents")[0];
    EXPECT_EQ(
        read,
        Json({{"uri", "docs://tool/blob"}, {"mimeType", "application/octet-stream"}, {"blob", "iVBORwD/"}}));
    Json resources = call("resources/list").at("result").at("resources");
    ASSERT_EQ(resources.size(), 2u);
    EXPECT_EQ(resources[0].at("uri"), "docs://tool/SKILL.md");
    EXPECT_EQ(
        resources[1],
        Json({{"uri", "docs://tool/blob"}, {"name", "blob"}, {"mimeType", "application/octet-stream"}}));
}

TEST_F(ServeTest, FailureRegistersNothing) {
    FileTree t;
    t.files["good/SKILL.md"] = "---\nname: good\ndescription: A tool.\n---\n";
    // A SKILL.md directly at the root is invalid even though the good/ skill beside it is well
    // formed.
    t.files["SKILL.md"] = "---\nname: top\ndescription: A tool.\n---\n";
    auto skills = Serve(server_, t);
    ASSERT_FALSE(skills.ok());
    EXPECT_EQ(skills.error().message,
              "SKILL.md at the top of the skills directory: each skill needs its own directory");
    // The valid good/ skill was not registered either: failure publishes no resources at all.
    EXPECT_EQ(call("resources/list").at("result").at("resources"), Json::array());
    // The skills/list method itself is absent after a failed Serve, which gives a different code
    // from the parameter errors above.
    EXPECT_EQ(call("skills/list").at("error").at("code"), -32601);
}

}  // namespace
}  // namespace mcpskills
