// The skills catalogue: skill documents (YAML frontmatter followed by
// Markdown) in a file tree, their validation, and their publication as MCP
// resources together with the skills extension's methods "skills/list",
// "skills/get" and "resources/directory/read".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mcp/mcp.hpp"

namespace mcpskills {

using Json = mcp::Json;

// A read-only tree of files, keyed by slash-separated relative path
// ("contact-card/SKILL.md"). Folders exist implicitly through the files
// below them. Paths have no leading or trailing slash and no empty, "." or
// ".." elements; "." names the top of the tree.
struct FileTree {
    std::map<std::string, std::string> files;

    // The tree below folder dir, paths relative to it. Fails when dir is not
    // a valid path or holds no file.
    base::Result<FileTree> sub(std::string_view dir) const;

    // The bytes of the file at path.
    base::Result<std::string> readFile(std::string_view path) const;

    // One entry of a folder listing.
    struct Entry {
        std::string name;
        bool isDir = false;
    };
    // The direct children of folder dir, sorted byte-wise by name.
    base::Result<std::vector<Entry>> readDir(std::string_view dir) const;

    // Calls fn for dir itself, then for everything below it, depth first with
    // the entries of each folder in byte-wise name order. The path handed to
    // fn is relative to the top of the tree. An error of fn ends the walk and
    // is returned.
    using WalkFn = std::function<base::Status(const std::string& path, bool isDir)>;
    base::Status walk(std::string_view dir, const WalkFn& fn) const;
};

// True when path is "." or a slash-separated path without empty, "." or ".."
// elements.
bool validPath(std::string_view path);

// --- Skill documents --------------------------------------------------------

// The frontmatter of a SKILL.md document as a JSON object, keys in document
// order. Plain YAML scalars become numbers, booleans and null where YAML's
// core schema says so; everything else is text.
base::Result<Json> ParseFrontmatter(std::string_view document);

// Every problem of the frontmatter, in a fixed order; empty when valid.
std::vector<std::string> ValidateFrontmatter(const Json& frontmatter);

// The problem of a skill name, empty when the name is valid.
std::string ValidateName(std::string_view name);

// "sha256:" and the SHA-256 hash of data in lower-case hexadecimal.
std::string Digest(std::string_view data);

// Reads, parses and validates folder/SKILL.md of tree; the frontmatter name
// must equal the folder's last path element.
base::Result<Json> readFrontmatter(const FileTree& tree, std::string_view folder);

// --- Catalogue ----------------------------------------------------------------

inline constexpr std::int64_t kDefaultTTLMs = 300000;
inline constexpr std::size_t kMaxSkillFiles = 512;
inline constexpr std::int64_t kMaxSkillBytes = 16777216;

struct Options {
    std::string scheme;      // empty: "skill"
    std::int64_t ttlMs = 0;  // 0 or less: kDefaultTTLMs
};

struct SkillResource {
    std::string uri;
    std::string digest;
    std::int64_t size = 0;
};

struct Skill {
    std::string uri;  // the URI of the skill's SKILL.md
    Json frontmatter = Json::object();
    std::vector<SkillResource> resources;
};

Json toJson(const SkillResource& resource);
Json toJson(const Skill& skill);

// Loads every skill of tree and registers its files as resources of server,
// plus the methods "skills/list", "skills/get" and "resources/directory/read".
// Nothing is registered when loading fails.
base::Result<std::vector<Skill>> Serve(mcp::Server& server, const FileTree& tree,
                                       const std::optional<Options>& options = std::nullopt);

}  // namespace mcpskills
