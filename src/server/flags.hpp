// Command-line parsing in the usual single-dash style: -flag, --flag,
// -flag=value and -flag value; a boolean flag takes no separate value.
#pragma once

#include <string>
#include <vector>

namespace server {

struct Flags {
    std::string addr;
    std::string artifactAddr;
    bool version = false;
};

enum class ParseOutcome { Ok, Help, Error };

struct ParseResult {
    ParseOutcome outcome = ParseOutcome::Ok;
    Flags flags;
    std::string diagnostic;  // set for Error: what was wrong
};

// Parses args (without the program name). artifactDefault is the default of
// -artifact-addr (the environment's store address).
ParseResult parseFlags(const std::vector<std::string>& args, const std::string& artifactDefault);

// The usage list: every flag with its type, help text and default.
std::string usage(const std::string& program, const std::string& artifactDefault);

}  // namespace server
