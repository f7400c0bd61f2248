#include "mcpskills/catalog.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "mcpskills/detail.hpp"

namespace mcpskills {

namespace {

// Used as the mimeType of every folder entry that addDir puts into its parent's listing.
constexpr const char* kDirMime = "inode/directory";

// Types for extensions beyond the three the skills format names; anything
// else is text/plain or application/octet-stream by content.
struct MimeEntry {
    const char* ext;
    const char* type;
};
// Each entry is matched by exact equality against the lowercased extension, dot included, so the
// order of entries does not matter. mimeType settles .md, .markdown, .py and .sh before it
// searches this table.
constexpr MimeEntry kMimeTable[] = {
    {".avif", "image/avif"},       {".css", "text/css"},         {".csv", "text/csv"},
    {".gif", "image/gif"},         {".htm", "text/html"},        {".html", "text/html"},
    {".jpeg", "image/jpeg"},       {".jpg", "image/jpeg"},       {".js", "text/javascript"},
    {".json", "application/json"}, {".mjs", "text/javascript"},  {".pdf", "application/pdf"},
    {".png", "image/png"},         {".svg", "image/svg+xml"},    {".txt", "text/plain"},
    {".wasm", "application/wasm"}, {".webp", "image/webp"},      {".xml", "text/xml"},
    {".yaml", "application/yaml"}, {".yml", "application/yaml"}, {".zip", "application/zip"},
};

// Goes through unsigned char so that bytes above 127 never reach tolower as negative values; only
// ASCII letters change.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Returns the text after the last slash, or the whole path when there is none: "a/b/c.txt" gives
// "c.txt".
std::string baseName(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Returns the text before the last slash. A path without a slash lies at the top, so the result is
// ".", FileTree's name for its root: "pdf/SKILL.md" gives "pdf" and "SKILL.md" gives ".".
std::string parentPath(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string(".") : std::string(path.substr(0, slash));
}

// Every shape error and every not-found answer in this file uses the InvalidParams code; data
// carries extra detail such as the URI that was asked for.
mcp::RpcError invalidParams(std::string message, std::optional<Json> data = std::nullopt) {
    return mcp::RpcError{mcp::errc::InvalidParams, std::move(message), std::move(data)};
}

// Checks the members every request may carry: params must be an object,
// "cursor" a text and "_meta" an object when present.
base::Result<bool, mcp::RpcError> checkCommon(const Json& params) {
    if (!params.is_object()) return base::fail(invalidParams("invalid params: expected an object"));
    if (auto it = params.find("cursor"); it != params.end() && !it->is_string()) {
        return base::fail(invalidParams("invalid params: cursor must be a string"));
    }
    if (auto it = params.find("_meta"); it != params.end() && !it->is_object()) {
        return base::fail(invalidParams("invalid params: _meta must be an object"));
    }
    return true;
}

// The "uri" member of URIParams; empty when absent.
base::Result<std::string, mcp::RpcError> uriParam(const Json& params) {
    // The common members are checked before uri, so a bad cursor is reported even when uri is
    // fine.
    if (auto ok = checkCommon(params); !ok) return base::fail(std::move(ok).error());
    auto it = params.find("uri");
    // An absent uri becomes the empty string. No key in byURI or dirs is empty, so get and readDir
    // then report it as not found.
    if (it == params.end()) return std::string();
    if (!it->is_string()) return base::fail(invalidParams("invalid params: uri must be a string"));
    return it->get<std::string>();
}

// Only uri, name and mimeType are sent; the two members that addDir and addFile leave empty are
// not written.
Json resourceJson(const mcp::Resource& r) {
    return Json{{"uri", r.uri}, {"name", r.name}, {"mimeType", r.mimeType}};
}

// A linear scan keeps at most one entry per URI, and the first registration wins. This matters
// when a skill folder lies inside another one, because the later walk reaches the same subfolders
// again.
void addEntry(std::vector<mcp::Resource>& list, mcp::Resource entry) {
    for (const mcp::Resource& r : list) {
        if (r.uri == entry.uri) return;
    }
    list.push_back(std::move(entry));
}

}  // namespace

Json toJson(const SkillResource& resource) {
    return Json{{"uri", resource.uri}, {"digest", resource.digest}, {"size", resource.size}};
}

// The resources keep the order of the walk, which is readDir's name order, depth first.
Json toJson(const Skill& skill) {
    Json resources = Json::array();
    for (const SkillResource& r : skill.resources) resources.push_back(toJson(r));
    return Json{{"uri", skill.uri}, {"frontmatter", skill.frontmatter}, {"resources", std::move(resources)}};
}

// The extension comes from the last dot of the base name and is compared in lowercase:
// "docs/README.MD" gives text/markdown and "Guide.JPG" gives image/jpeg. Names without a known
// extension fall back to the content test.
std::string mimeType(std::string_view name, std::string_view data) {
    std::string base = baseName(name);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) {
        // The extension keeps its dot and is taken from the base name only, so a dot in a folder
        // name does not count: "v1.2/Makefile" has no extension.
        std::string ext = lower(std::string_view(base).substr(dot));
        if (ext == ".md" || ext == ".markdown") return "text/markdown";
        if (ext == ".py") return "text/x-python";
        if (ext == ".sh") return "text/x-shellscript";
        for (const MimeEntry& e : kMimeTable) {
            if (ext == e.ext) return e.type;
        }
    }
    // With no match, text that is valid UTF-8 is treated as plain text and anything else as opaque
    // bytes.
    return base::validUtf8(data) ? "text/plain" : "application/octet-stream";
}

std::string Catalog::uriOf(std::string_view path) const {
    return scheme + "://" + std::string(path);
}

// Walks the whole tree from its root. Each file named SKILL.md contributes its parent folder, so
// one at the top yields ".", which readFrontmatter later rejects.
base::Result<std::vector<std::string>> skillRoots(const FileTree& tree) {
    std::vector<std::string> roots;
    auto st = tree.walk(".", [&](const std::string& path, bool isDir) -> base::Status {
        if (!isDir && baseName(path) == "SKILL.md") roots.push_back(parentPath(path));
        return {};
    });
    if (!st) return base::fail(std::move(st).error());
    // Sorting fixes the load order and the order of the skills list. It also places a folder
    // before any folder inside it, because its name is a prefix of theirs.
    std::sort(roots.begin(), roots.end());
    return roots;
}

void addDir(Catalog& catalog, const std::string& path, const std::string& skillFolder,
            const std::string& name) {
    const std::string uri = catalog.uriOf(path);
    // operator[] creates an empty child list. Every walked folder, even one with no entries, is
    // therefore found by readDir.
    catalog.dirs[uri];
    // The skill folder itself is never listed in its parent, so listings do not reach above a
    // skill. Its own, possibly empty, listing still exists from the line above.
    if (path == skillFolder) return;
    addEntry(catalog.dirs[catalog.uriOf(parentPath(path))], mcp::Resource{uri, name, {}, {}, kDirMime});
}

base::Result<SkillResource> addFile(Catalog& catalog, const FileTree& tree, const std::string& path,
                                    const std::string& name) {
    auto data = tree.readFile(path);
    if (!data) return base::fail(std::move(data).error());
    const std::string uri = catalog.uriOf(path);
    // A record is returned for every file, even one already registered, so each skill lists all of
    // its files and counts their sizes.
    SkillResource res{uri, Digest(*data), static_cast<std::int64_t>(data->size())};
    // Only the first registration of a URI stores the data and the listing entry; a repeated walk
    // of the same path only rebuilds the record.
    if (!catalog.files.count(uri)) {
        std::string mime = mimeType(name, *data);
        addEntry(catalog.dirs[catalog.uriOf(parentPath(path))], mcp::Resource{uri, name, {}, {}, mime});
        catalog.files.emplace(uri, FileRecord{uri, std::move(*data), std::move(mime)});
    }
    return res;
}

base::Result<Skill> loadSkill(Catalog& catalog, const FileTree& tree, const std::string& folder) {
    auto fm = readFrontmatter(tree, folder);
    if (!fm) return base::fail(std::move(fm).error());
    Skill skill;
    // A skill is known by the URI of its SKILL.md, and byURI and get key on that URI.
    skill.uri = catalog.uriOf(folder + "/SKILL.md");
    skill.frontmatter = std::move(*fm);
    std::int64_t bytes = 0;
    // The walk first visits the skill folder itself with isDir true, where addDir only creates its
    // listing, and then visits every file and subfolder below it, including SKILL.md.
    auto st = tree.walk(folder, [&](const std::string& path, bool isDir) -> base::Status {
        if (isDir) {
            addDir(catalog, path, folder, baseName(path));
            return {};
        }
        auto res = addFile(catalog, tree, path, baseName(path));
        if (!res) return base::fail(std::move(res).error());
        // The byte total counts every file, SKILL.md included, and is checked with the file count
        // only after the walk ends.
        bytes += res->size;
        skill.resources.push_back(std::move(*res));
        return {};
    });
    if (!st) return base::fail(std::move(st).error());
    // Exceeding either limit fails this skill. load then fails as a whole, even though this
    // skill's files are already in the maps.
    if (skill.resources.size() > kMaxSkillFiles || bytes > kMaxSkillBytes) {
        return base::fail(folder + ": " + std::to_string(skill.resources.size()) + " files / " +
                          std::to_string(bytes) + " bytes exceed the limits (" +
                          std::to_string(kMaxSkillFiles) + " files, " + std::to_string(kMaxSkillBytes) +
                          " bytes)");
    }
    return skill;
}

base::Result<Catalog> load(const FileTree& tree, std::string scheme) {
    Catalog catalog;
    catalog.scheme = std::move(scheme);
    auto roots = skillRoots(tree);
    if (!roots) return base::fail(std::move(roots).error());
    for (const std::string& folder : *roots) {
        auto skill = loadSkill(catalog, tree, folder);
        if (!skill) return base::fail(std::move(skill).error());
        // The index is taken before push_back, so it equals the position the skill is about to
        // take in skills.
        catalog.byURI[skill->uri] = catalog.skills.size();
        catalog.skills.push_back(std::move(*skill));
    }
    return catalog;
}

// Only files are in files, so reading a folder URI or an unknown URI fails with InvalidParams,
// carrying the URI as data.
base::Result<std::vector<mcp::ResourceContents>, mcp::RpcError> Catalog::read(const std::string& uri) const {
    auto it = files.find(uri);
    if (it == files.end()) return base::fail(invalidParams("Resource not found", Json{{"uri", uri}}));
    const FileRecord& f = it->second;
    mcp::ResourceContents c{f.uri, f.mime, std::nullopt, std::nullopt};
    // Contents that are valid UTF-8 go out as text; otherwise the same bytes are placed in blob.
    if (base::validUtf8(f.data)) {
        c.text = f.data;
    } else {
        c.blob = f.data;
    }
    return std::vector<mcp::ResourceContents>{std::move(c)};
}

// Every skill is returned in one complete page. A cursor is only type-checked and has no other
// effect.
base::Result<Json, mcp::RpcError> Catalog::list(const Json& params) const {
    if (auto ok = checkCommon(params); !ok) return base::fail(std::move(ok).error());
    Json out = Json::object();
    out["resultType"] = "complete";
    out["skills"] = Json::array();
    for (const Skill& s : skills) out["skills"].push_back(toJson(s));
    out["ttlMs"] = ttlMs;
    out["cacheScope"] = "public";
    return out;
}

base::Result<Json, mcp::RpcError> Catalog::get(const Json& params) const {
    auto uri = uriParam(params);
    if (!uri) return base::fail(std::move(uri).error());
    // Only skill URIs, those of SKILL.md files, are keys here; other file URIs are not skills.
    auto it = byURI.find(*uri);
    if (it == byURI.end())
        return base::fail(invalidParams("not a skill served here: " + detail::quote(*uri)));
    Json out = Json::object();
    out["resultType"] = "complete";
    out["skill"] = toJson(skills[it->second]);
    out["ttlMs"] = ttlMs;
    out["cacheScope"] = "public";
    return out;
}

base::Result<Json, mcp::RpcError> Catalog::readDir(const Json& params) const {
    auto uri = uriParam(params);
    if (!uri) return base::fail(std::move(uri).error());
    std::string key = *uri;
    if (!key.empty() && key.back() == '/') key.pop_back();
    auto it = dirs.find(key);
    if (it == dirs.end())
        return base::fail(invalidParams("not a directory resource: " + detail::quote(*uri)));
    // The listing is copied because the method is const and the stored vector is in insertion
    // order; sorting by URI gives a stable answer.
    std::vector<mcp::Resource> entries = it->second;
    std::sort(entries.begin(), entries.end(),
              [](const mcp::Resource& a, const mcp::Resource& b) { return a.uri < b.uri; });
    Json resources = Json::array();
    for (const mcp::Resource& r : entries) resources.push_back(resourceJson(r));
    Json out = Json::object();
    out["resultType"] = "complete";
    out["resources"] = std::move(resources);
    return out;
}

}  // namespace mcpskills
