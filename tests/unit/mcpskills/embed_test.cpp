/*
 * Checks the embedded skill trees. testdata::skillFiles must hold exactly six SKILL.md documents,
 * byte-identical to the sources under SKILLS_SOURCE_DIR. They must load into a catalog whose
 * documents name their tool and arguments. fixtureFiles checks how embedding keeps unusual bytes,
 * empty files and hidden names. The expected() table drives both skill tests, in catalog order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtureFiles.hpp"
#include "mcpskills/catalog.hpp"
#include "mcpskills/mcpskills.hpp"
#include "skillFiles.hpp"

namespace mcpskills {
namespace {

using ::testing::HasSubstr;

// Reads in binary mode so line endings arrive unchanged. A file that cannot be opened yields an
// empty string, which then fails the comparison.
std::string readDisk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One row per embedded skill: name is both the folder and the frontmatter name, and tool must
// appear as "Tool: `tool`" in the document.
struct Expected {
    std::string name;
    std::string tool;
    std::vector<std::string> arguments;  // tool arguments the document must name
};

const std::vector<Expected>& expected() {
    // Rows are in byte-wise name order to match the catalog's skill order, because the load test
    // pairs rows and skills by index.
    static const std::vector<Expected> e = {
        {"contact-card",
         "generate_vcard_qr",
         {"first_name", "last_name", "title", "org", "phone", "email", "address", "zip", "city", "country",
          "url", "encoded_data"}},
        {"event-invite",
         "generate_event_qr",
         {"summary", "start_time", "end_time", "timezone", "location", "latitude", "longitude", "organizer",
          "organizer_email", "description", "encoded_data"}},
        {"girocode-from-invoice",
         "generate_epc_qr",
         {"name", "iban", "bic", "amount", "reference", "payment_qr_from_invoice", "decode_barcode",
          "epc_iban"}},
        {"label-sheet",
         "generate_barcode",
         {"type", "caption", "text", "width", "height", "quiet_zone", "product_labels", "ean13", "ean8",
          "code128", "code39", "itf", "qr", "datamatrix"}},
        {"medicine-pack-check",
         "decode_barcode",
         {"path", "image_base64", "content.kind", "format", "pzn", "pzn_valid", "expiry", "batch", "serial",
          "gtin", "ppn", "gtin_valid", "ppn_valid"}},
        {"wifi-guest-access",
         "generate_wifi_qr",
         {"ssid", "password", "encryption", "hidden", "caption", "width"}},
    };
    return e;
}

TEST(EmbeddedSkills, TreeMatchesTheSourceFilesByteForByte) {
    const FileTree& all = testdata::skillFiles();
    // Six files in all, so the tree holds the SKILL.md documents and nothing else.
    ASSERT_EQ(all.files.size(), expected().size());
    for (const Expected& e : expected()) {
        const std::string path = "skills/" + e.name + "/SKILL.md";
        ASSERT_TRUE(all.files.count(path)) << path;
        const std::string& doc = all.files.at(path);
        EXPECT_EQ(doc, readDisk(std::string(SKILLS_SOURCE_DIR) + "/" + e.name + "/SKILL.md")) << path;
        EXPECT_GE(doc.size(), 1400u) << path;
        EXPECT_LE(doc.size(), 2100u) << path;
    }
}

TEST(EmbeddedSkills, AllSixLoadAndNameTheirToolAndArguments) {
    auto tree = testdata::skillFiles().sub("skills");
    ASSERT_TRUE(tree.ok());
    auto catalog = load(*tree, "skill");
    ASSERT_TRUE(catalog.ok()) << catalog.error().message;
    ASSERT_EQ(catalog->skills.size(), expected().size());
    for (size_t i = 0; i < expected().size(); ++i) {
        const Expected& e = expected()[i];
        const Skill& s = catalog->skills[i];
        EXPECT_EQ(s.uri, "skill://" + e.name + "/SKILL.md");
        EXPECT_EQ(s.frontmatter.at("name"), e.name);
        // Each skill folder holds only its SKILL.md, so the single resource is the skill document
        // itself.
        ASSERT_EQ(s.resources.size(), 1u);
        EXPECT_EQ(s.resources[0].uri, s.uri);
        const std::string& doc = tree->files.at(e.name + "/SKILL.md");
        EXPECT_EQ(s.resources[0].size, static_cast<std::int64_t>(doc.size()));
        EXPECT_EQ(s.resources[0].digest, Digest(doc));
        EXPECT_THAT(doc, HasSubstr("Tool: `" + e.tool + "`")) << e.name;
        for (const std::string& arg : e.arguments) EXPECT_THAT(doc, HasSubstr("`" + arg + "`")) << e.name;
        // Every skill except medicine-pack-check carries a ```json example.
        bool hasExample = doc.find("```json") != std::string::npos;
        EXPECT_EQ(hasExample, e.name != "medicine-pack-check") << e.name;
        if (hasExample) {
            // 7 is the length of "```json", and the example runs from there to the next "```".
            // Parsing with exceptions off turns broken JSON into a discarded value that fails
            // is_object instead of throwing.
            size_t start = doc.find("```json") + 7;
            Json example = Json::parse(doc.substr(start, doc.find("```", start) - start), nullptr, false);
            ASSERT_TRUE(example.is_object()) << e.name;
            EXPECT_EQ(example.value("format", ""), "png") << e.name;
            EXPECT_TRUE(example.contains("width")) << e.name;
        }
    }
    EXPECT_EQ(
        catalog->readDir(Json{{"uri", "skill://contact-card/"}})->at("resources"),
        Json::parse(
            R"([{"uri":"skill://contact-card/SKILL.md","name":"SKILL.md","mimeType":"text/markdown"}])"));
    EXPECT_FALSE(testdata::skillFiles().sub("nothing").ok());
}

TEST(EmbedTree, BytesEmptyFilesAndHiddenNames) {
    // Built without PREFIX or NAMESPACE; hidden files and folders stay out.
    const FileTree& t = fixtureFiles();
    // The byte file holds NUL, CR, a quote and a backslash, which must all come through embedding
    // unchanged; the empty file is kept as an entry.
    EXPECT_EQ(t.files, (std::map<std::string, std::string>{
                           {"one/SKILL.md", "---\nname: one\ndescription: Fixture.\n---\n"},
                           {"one/empty", ""},
                           {"one/sub/bytes.bin", std::string("\x00\xff\x80\n\r\x7f\"\\", 8)},
                       }));
}

}  // namespace
}  // namespace mcpskills
