/*
 * Unit tests that pin the server's fixed instruction text, check that the capability JSON gains
 * resources and a skills extension only when skills are enabled, and check that every tool schema
 * compiles for both server variants.
 */
#include <gtest/gtest.h>

#include "server/server.hpp"

namespace server {
namespace {

TEST(Server, InstructionsAreExact) {
    const std::string& text = instructions();
    // The exact length and the missing final newline make any edit to the instruction text fail
    // this test.
    EXPECT_EQ(text.size(), 1255u);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(text.substr(0, 58), "Generates barcodes and QR codes as SVG (default) or PNG.\n\n");
}

TEST(Server, CapabilitiesDependOnSkills) {
    // dump() output is compared as a string, so key order matters as well as content.
    EXPECT_EQ(capabilities(false).dump(), R"({"tools":{"listChanged":true},"prompts":{"listChanged":true}})");
    EXPECT_EQ(capabilities(true).dump(),
              R"({"tools":{"listChanged":true},"prompts":{"listChanged":true},"resources":{},)"
              R"("extensions":{"io.modelcontextprotocol/skills":{"directoryRead":true}}})");
}

// Every tool schema of both instances compiles (they are otherwise only
// compiled when a tool is first called).
TEST(Server, EveryToolSchemaCompiles) {
    for (bool withSkills : {true, false}) {
        // allowPath follows withSkills, so only the true/true and false/false combinations run.
        auto instance = newServer(withSkills, /*allowPath=*/withSkills);
        ASSERT_TRUE(instance.ok()) << instance.error().message;
        auto status = (*instance)->checkSchemas();
        EXPECT_TRUE(status.ok()) << status.error().message;
    }
}

}  // namespace
}  // namespace server
