/*
 * Keeps a file tree in memory as a sorted map from slash-separated relative paths to file
 * contents. Folders exist only as shared path prefixes. validPath guards every entry point. sub
 * and readDir find a folder's contents by scanning from the lower_bound of its prefix while keys
 * still start with that prefix; the map's ordering keeps all such keys together. walk is built on
 * readDir and recurses folder by folder.
 */
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mcpskills/mcpskills.hpp"

namespace mcpskills {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The prefix that every path below folder dir starts with.
std::string childPrefix(std::string_view dir) {
    // The root "." has the empty prefix, so a scan from lower_bound("") covers every key.
    return dir == "." ? std::string() : std::string(dir) + "/";
}

std::string joinPath(std::string_view dir, std::string_view name) {
    return dir == "." ? std::string(name) : std::string(dir) + "/" + std::string(name);
}

base::Unexpected<base::Error> notExist(std::string_view path) {
    return base::fail("open " + std::string(path) + ": file does not exist");
}

}  // namespace

// Paths are relative, slash-separated and free of empty, "." or ".." elements: "a/b" passes, while
// "/a", "a//b", "a/" and "a/../b" fail. The root is named only by ".".
bool validPath(std::string_view path) {
    if (path == ".") return true;
    if (path.empty()) return false;
    size_t start = 0;
    while (true) {
        size_t end = path.find('/', start);
        std::string_view elem =
            path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (elem.empty() || elem == "." || elem == "..") return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

base::Result<FileTree> FileTree::sub(std::string_view dir) const {
    if (!validPath(dir)) return base::fail("sub " + std::string(dir) + ": invalid name");
    // Asking for the root gives a copy of the whole tree.
    if (dir == ".") return *this;
    FileTree out;
    const std::string prefix = childPrefix(dir);
    for (auto it = files.lower_bound(prefix); it != files.end() && startsWith(it->first, prefix); ++it) {
        out.files.emplace(it->first.substr(prefix.size()), it->second);
    }
    // A folder is known only by files below it, so a path naming a file, or nothing at all, is
    // reported as not existing.
    if (out.files.empty()) return notExist(dir);
    return out;
}

base::Result<std::string> FileTree::readFile(std::string_view path) const {
    if (!validPath(path)) return base::fail("open " + std::string(path) + ": invalid argument");
    auto it = files.find(std::string(path));
    if (it == files.end()) return notExist(path);
    return it->second;
}

base::Result<std::vector<FileTree::Entry>> FileTree::readDir(std::string_view dir) const {
    if (!validPath(dir)) return base::fail("open " + std::string(dir) + ": invalid argument");
    // name → kinds seen (1: file, 2: folder); a malformed tree may have both.
    std::map<std::string, int> kinds;
    const std::string prefix = childPrefix(dir);
    for (auto it = files.lower_bound(prefix); it != files.end() && startsWith(it->first, prefix); ++it) {
        std::string_view rest = std::string_view(it->first).substr(prefix.size());
        size_t slash = rest.find('/');
        // Bit 1 marks a direct file and bit 2 a subfolder. With "a/x.txt" and "a/c/d" under dir
        // "a", x.txt gets 1 and c gets 2.
        kinds[std::string(rest.substr(0, slash))] |= slash == std::string_view::npos ? 1 : 2;
    }
    // An empty root is a valid empty listing. Any other empty result is either a file, reported as
    // not a directory, or a missing path.
    if (kinds.empty() && dir != ".") {
        if (files.count(std::string(dir)))
            return base::fail("readdir " + std::string(dir) + ": not a directory");
        return notExist(dir);
    }
    std::vector<Entry> out;
    for (const auto& [name, kind] : kinds) {
        // Names come out sorted because kinds is a map. A name that is both a file and a folder
        // appears twice, the file first.
        if (kind & 1) out.push_back({name, false});
        if (kind & 2) out.push_back({name, true});
    }
    return out;
}

// Calls fn on the folder before its children, depth first, and stops at the first failing status,
// which it returns.
base::Status FileTree::walk(std::string_view dir, const WalkFn& fn) const {
    // A path that names a file gets exactly one call with isDir false, with no directory listing.
    if (dir != "." && files.count(std::string(dir))) return fn(std::string(dir), false);
    auto entries = readDir(dir);
    if (!entries) return base::fail(std::move(entries).error());
    // Children of the root are joined without a "./" prefix, so the paths passed to fn match the
    // map's keys.
    if (auto st = fn(std::string(dir), true); !st) return st;
    for (const Entry& e : *entries) {
        const std::string path = joinPath(dir, e.name);
        base::Status st = e.isDir ? walk(path, fn) : fn(path, false);
        if (!st) return st;
    }
    return {};
}

}  // namespace mcpskills
