// The catalogue behind Serve: the loaded skills, every file and folder by URI,
// and the request handlers. Built once, read-only afterwards, so the handlers
// may run concurrently.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mcpskills/mcpskills.hpp"

namespace mcpskills {

struct FileRecord {
    std::string uri;
    std::string data;
    std::string mime;
};

struct Catalog {
    std::string scheme;
    std::vector<Skill> skills;
    std::map<std::string, std::size_t> byURI;  // skill URI → index in skills
    std::map<std::string, FileRecord> files;
    std::map<std::string, std::vector<mcp::Resource>> dirs;  // folder URI → direct children
    std::int64_t ttlMs = kDefaultTTLMs;

    // scheme + "://" + path.
    std::string uriOf(std::string_view path) const;

    // The handlers. params is the request's params object ({} when absent).
    base::Result<std::vector<mcp::ResourceContents>, mcp::RpcError> read(const std::string& uri) const;
    base::Result<Json, mcp::RpcError> list(const Json& params) const;
    base::Result<Json, mcp::RpcError> get(const Json& params) const;
    base::Result<Json, mcp::RpcError> readDir(const Json& params) const;
};

// MIME type of a file from its name and content.
std::string mimeType(std::string_view name, std::string_view data);

// Folders holding a file named SKILL.md ("." for the top), sorted byte-wise.
base::Result<std::vector<std::string>> skillRoots(const FileTree& tree);

base::Result<Catalog> load(const FileTree& tree, std::string scheme);
base::Result<Skill> loadSkill(Catalog& catalog, const FileTree& tree, const std::string& folder);

// Registers folder path (named name) of the skill in folder skillFolder.
void addDir(Catalog& catalog, const std::string& path, const std::string& skillFolder,
            const std::string& name);
// Registers the file at path (named name) and returns its resource record.
base::Result<SkillResource> addFile(Catalog& catalog, const FileTree& tree, const std::string& path,
                                    const std::string& name);

}  // namespace mcpskills
