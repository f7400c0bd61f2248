/*
 * Loads the skill catalogue of a file tree and publishes it on an MCP server: each catalogue file
 * becomes a resource, and three extension methods dispatch to Catalog members. The catalogue is
 * frozen as const and shared by every handler through a captured shared_ptr. Loading comes before
 * all registration, so a failed load registers nothing.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mcpskills/catalog.hpp"
#include "mcpskills/mcpskills.hpp"

namespace mcpskills {

base::Result<std::vector<Skill>> Serve(mcp::Server& server, const FileTree& tree,
                                       const std::optional<Options>& options) {
    // Absent options, an empty scheme or a TTL of zero or less fall back to the defaults.
    std::string scheme = options && !options->scheme.empty() ? options->scheme : "skill";
    std::int64_t ttlMs = options && options->ttlMs > 0 ? options->ttlMs : kDefaultTTLMs;

    auto loaded = load(tree, std::move(scheme));
    if (!loaded) return base::fail(std::move(loaded).error());
    loaded->ttlMs = ttlMs;
    auto catalog = std::make_shared<const Catalog>(std::move(*loaded));

    for (const auto& [uri, file] : catalog->files) {
        mcp::Resource resource;
        resource.uri = uri;
        resource.name = file.uri.substr(file.uri.rfind('/') + 1);
        resource.mimeType = file.mime;
        // A skill's SKILL.md takes its name and description from the frontmatter instead of from
        // the file name.
        if (auto skill = catalog->byURI.find(uri); skill != catalog->byURI.end()) {
            const Json& fm = catalog->skills[skill->second].frontmatter;
            resource.name = fm.at("name").get<std::string>();
            resource.description = fm.at("description").get<std::string>();
        }
        server.addResource(std::move(resource), [catalog](const mcp::RequestContext&, const std::string& u) {
            return catalog->read(u);
        });
    }

    const std::pair<const char*, base::Result<Json, mcp::RpcError> (Catalog::*)(const Json&) const>
        methods[] = {
            {"skills/list", &Catalog::list},
            {"skills/get", &Catalog::get},
            {"resources/directory/read", &Catalog::readDir},
        };
    for (const auto& [name, handler] : methods) {
        auto st = server.addMethod(
            name, [catalog, handler = handler](const mcp::RequestContext&, const Json& params) {
                return ((*catalog).*handler)(params);
            });
        if (!st) return base::fail(std::move(st).error());
    }
    return catalog->skills;
}

}  // namespace mcpskills
