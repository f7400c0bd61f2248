/*
 * Checks parseFlags, which reads the server's arguments into addr, artifactAddr and version
 * against a given default artifact address. It also checks usage, which renders the help text.
 * Each Case lists the arguments and expected outcome, and the flag values are compared only when
 * the outcome is Ok.
 */
#include <gtest/gtest.h>

#include "server/flags.hpp"

namespace server {
namespace {

struct Case {
    std::vector<std::string> args;
    ParseOutcome outcome;
    std::string addr;
    std::string artifact;
    bool version;
};

TEST(Flags, Forms) {
    // One or two dashes and a separate or "=" value are accepted; a boolean flag takes no separate
    // value. Parsing stops at "--" or the first plain argument. An unknown flag, a missing value,
    // a bad boolean or three dashes give Error, and an empty "-artifact-addr=" replaces the
    // default.
    const Case cases[] = {
        {{}, ParseOutcome::Ok, "", "env:1", false},
        {{"-addr", ":8080"}, ParseOutcome::Ok, ":8080", "env:1", false},
        {{"--addr=:9090"}, ParseOutcome::Ok, ":9090", "env:1", false},
        {{"-artifact-addr="}, ParseOutcome::Ok, "", "", false},
        {{"--artifact-addr", "store:1"}, ParseOutcome::Ok, "", "store:1", false},
        {{"-version"}, ParseOutcome::Ok, "", "env:1", true},
        {{"-version=false"}, ParseOutcome::Ok, "", "env:1", false},
        {{"-addr", ":1", "-version"}, ParseOutcome::Ok, ":1", "env:1", true},
        {{"-addr", "-version"}, ParseOutcome::Ok, "-version", "env:1", false},  // a value may start with a dash
        {{"stray", "-version"}, ParseOutcome::Ok, "", "env:1", false},          // flags end at a plain argument
        {{"--", "-version"}, ParseOutcome::Ok, "", "env:1", false},
        {{"-h"}, ParseOutcome::Help, "", "env:1", false},
        {{"--help"}, ParseOutcome::Help, "", "env:1", false},
        {{"-nope"}, ParseOutcome::Error, "", "env:1", false},
        {{"-addr"}, ParseOutcome::Error, "", "env:1", false},
        {{"-version=maybe"}, ParseOutcome::Error, "", "env:1", false},
        {{"---addr=x"}, ParseOutcome::Error, "", "env:1", false},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        SCOPED_TRACE(label);
        auto r = parseFlags(c.args, "env:1");
        EXPECT_EQ(r.outcome, c.outcome);
        if (c.outcome != ParseOutcome::Ok) continue;
        EXPECT_EQ(r.flags.addr, c.addr);
        EXPECT_EQ(r.flags.artifactAddr, c.artifact);
        EXPECT_EQ(r.flags.version, c.version);
    }
}

TEST(Flags, Diagnostics) {
    // The message names the flag with one dash, whichever form was typed.
    EXPECT_EQ(parseFlags({"-nope"}, "").diagnostic, "flag provided but not defined: -nope");
    EXPECT_EQ(parseFlags({"--addr"}, "").diagnostic, "flag needs an argument: -addr");
}

TEST(Flags, UsageListsHelpTextsAndDefaults) {
    // The default passed to usage appears in the artifact-addr help line.
    const std::string u = usage("mcp-server", "store:7");
    EXPECT_NE(u.find("Listen address for HTTP (e.g. \":8080\"): Streamable HTTP at /mcp, legacy SSE at /sse. If "
                     "empty, uses stdio."),
              std::string::npos);
    EXPECT_NE(u.find("Address of the Depotix gRPC server (default \"store:7\")"), std::string::npos);
    EXPECT_NE(u.find("Show version and exit"), std::string::npos);
}

}  // namespace
}  // namespace server
