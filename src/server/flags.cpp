/*
 * Parses the server's command-line flags against a fixed table of three definitions and builds the
 * matching usage text. parseFlags reads arguments left to right. It splits each one into a name
 * and an optional "=value" and looks the name up in the table. It then either sets the boolean or
 * takes the string value from the same argument or from the next one. Parsing stops at the first
 * non-flag argument or at "--". It returns at once on -h/-help or on the first error, with a
 * diagnostic for errors.
 */
#include "server/flags.hpp"

#include <fmt/format.h>

#include <optional>

namespace server {
namespace {

enum class Kind { String, Bool };

struct FlagDef {
    const char* name;
    Kind kind;
    const char* help;
};

// usage lists the flags in this table's order.
constexpr FlagDef kFlags[] = {
    {"addr", Kind::String,
     "Listen address for HTTP (e.g. \":8080\"): Streamable HTTP at /mcp, legacy SSE at /sse. If empty, uses "
     "stdio."},
    {"artifact-addr", Kind::String, "Address of the Depotix gRPC server"},
    {"version", Kind::Bool, "Show version and exit"},
};

const FlagDef* findFlag(const std::string& name) {
    for (const auto& f : kFlags)
        if (name == f.name) return &f;
    return nullptr;
}

// Accepts only the spellings listed. Other values such as "yes" or "on" give nothing, which
// parseFlags reports as an invalid boolean.
std::optional<bool> parseBool(const std::string& v) {
    if (v == "1" || v == "t" || v == "T" || v == "true" || v == "TRUE" || v == "True") return true;
    if (v == "0" || v == "f" || v == "F" || v == "false" || v == "FALSE" || v == "False") return false;
    return std::nullopt;
}

// Maps the two string flags to their fields. Boolean flags are set directly in parseFlags.
void assign(Flags& flags, const std::string& name, const std::string& value) {
    if (name == "addr") flags.addr = value;
    if (name == "artifact-addr") flags.artifactAddr = value;
}

}  // namespace

ParseResult parseFlags(const std::vector<std::string>& args, const std::string& artifactDefault) {
    ParseResult r;
    r.flags.artifactAddr = artifactDefault;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is shorter than two characters, so it also ends the flags, like any argument
        // not starting with '-'.
        if (arg.size() < 2 || arg[0] != '-') break;  // first non-flag argument ends the flags
        size_t dashes = arg[1] == '-' ? 2 : 1;
        if (dashes == 2 && arg.size() == 2) break;  // "--" ends the flags
        std::string body = arg.substr(dashes);
        // Rejects "---x", "-=v" and similar forms whose name is empty or begins with a further
        // dash or '='.
        if (body.empty() || body[0] == '-' || body[0] == '=') {
            r.outcome = ParseOutcome::Error;
            r.diagnostic = fmt::format("bad flag syntax: {}", arg);
            return r;
        }
        std::string name = body;
        std::optional<std::string> value;
        if (auto eq = body.find('='); eq != std::string::npos) {
            name = body.substr(0, eq);
            value = body.substr(eq + 1);
        }
        if (name == "h" || name == "help") {
            r.outcome = ParseOutcome::Help;
            return r;
        }
        const FlagDef* def = findFlag(name);
        if (!def) {
            r.outcome = ParseOutcome::Error;
            r.diagnostic = fmt::format("flag provided but not defined: -{}", name);
            return r;
        }
        // version is the only boolean in the table, so a boolean flag writes straight to that
        // field. A bare "-version" means true, and "-version=false" sets false.
        if (def->kind == Kind::Bool) {
            bool b = true;
            if (value) {
                auto parsed = parseBool(*value);
                if (!parsed) {
                    r.outcome = ParseOutcome::Error;
                    r.diagnostic = fmt::format("invalid boolean value \"{}\" for -{}", *value, name);
                    return r;
                }
                b = *parsed;
            }
            r.flags.version = b;
            continue;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                r.outcome = ParseOutcome::Error;
                r.diagnostic = fmt::format("flag needs an argument: -{}", name);
                return r;
            }
            // The next argument is taken as the value even if it starts with '-', so "-addr
            // -version" sets addr to "-version".
            value = args[++i];
        }
        assign(r.flags, name, *value);
    }
    return r;
}

std::string usage(const std::string& program, const std::string& artifactDefault) {
    std::string out = fmt::format("Usage of {}:\n", program);
    for (const auto& f : kFlags) {
        // Each entry is two lines, e.g. "  -addr string" followed by a tab-indented help line.
        // Boolean flags get no type word.
        out += fmt::format("  -{}{}\n    \t{}", f.name, f.kind == Kind::String ? " string" : "", f.help);
        if (std::string(f.name) == "artifact-addr" && !artifactDefault.empty())
            out += fmt::format(" (default \"{}\")", artifactDefault);
        out += "\n";
    }
    return out;
}

}  // namespace server
