// Feeds arbitrary bytes to the skill document parser and, when they parse, to
// the validation, the folder check and a one-skill catalogue. Nothing may
// crash, throw or hang, and every JSON result must serialise.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mcpskills/catalog.hpp"
#include "mcpskills/mcpskills.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string doc(reinterpret_cast<const char*>(data), size);
    auto fm = mcpskills::ParseFrontmatter(doc);
    if (!fm.ok()) return 0;
    (void)fm->dump();  // throws on invalid UTF-8, which the parser must not let through
    (void)mcpskills::ValidateFrontmatter(*fm);
    // Put the document in a folder named as the skill, so that valid
    // documents get through the folder check.
    std::string folder = "fuzz";
    if (const auto it = fm->find("name"); it != fm->end() && it->is_string()) {
        const std::string& name = it->get_ref<const std::string&>();
        if (mcpskills::ValidateName(name).empty()) folder = name;
    }
    mcpskills::FileTree tree;
    tree.files[folder + "/SKILL.md"] = doc;
    auto catalog = mcpskills::load(tree, "skill");
    if (catalog.ok()) {
        (void)catalog->list(mcpskills::Json::object())->dump();
        (void)catalog->read("skill://" + folder + "/SKILL.md");
    }
    return 0;
}
