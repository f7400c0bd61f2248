/*
 * Builds MCP server instances: newServer fills the options with name, version, instructions text
 * and capabilities, installs a cache hook, then registers every tool group, the prompts and, when
 * asked, the skill resources. Each call returns a new, separate instance, so a caller can hold two
 * with different settings side by side. The only error newServer itself returns comes from skill
 * registration.
 */
#include "server/server.hpp"

#include "mcpskills/mcpskills.hpp"
#include "skillFiles.hpp"
#include "tools/tools.hpp"
#include "version/version.hpp"

namespace server {
namespace {

// Applied by the cache hook in newServer only to hints that carry no lifetime of their own.
constexpr std::int64_t kCacheTtlMs = 3600000;  // one hour

// Lines separated by single line feeds; no line feed at the end.
constexpr const char* kInstructions =
    "Generates barcodes and QR codes as SVG (default) or PNG.\n"
    "\n"
    "- Plain codes: generate_barcode with type qr, datamatrix, aztec, pdf417, code128, code39, ean13, ean8, upca "
    "or itf.\n"
    "- Errors say which character or how much data is the problem and what to do instead (e.g. use code128 for "
    "lower case, aztec for more text) \u2014 correct the call accordingly.\n"
    "- For structured QR payloads use the dedicated tool instead of hand-building the text: generate_epc_qr (SEPA "
    "transfer / GiroCode), generate_wifi_qr, generate_vcard_qr, generate_event_qr, generate_crypto_qr, "
    "generate_geo_qr, generate_tel_qr, generate_sms_qr, generate_email_qr.\n"
    "- EAN-13, EAN-8 and UPC-A may be given without check digit; it is computed. A wrong check digit is rejected "
    "and the error names the right one.\n"
    "- text:true adds a caption showing the encoded content; caption:\"\u2026\" sets your own caption text "
    "instead (e.g. a product name under an EAN or a name under a vCard); font_size sets its size.\n"
    "- structuredContent.encoded_data is exactly what the code contains, e.g. the EAN including check digit or "
    "the generated vCard.\n"
    "- decode_barcode reads codes from an image (path or image_base64) and reports symbology and content \u2014 "
    "use it to verify a generated code or to read one the user provides.";

}  // namespace

const std::string& instructions() {
    // Copied into a function-local static once, so every call returns a reference to the same
    // string that callers may keep.
    static const std::string text = kInstructions;
    return text;
}

mcp::Json capabilities(bool withSkills) {
    mcp::Json caps = mcp::Json::object();
    caps["tools"] = {{"listChanged", true}};
    caps["prompts"] = {{"listChanged", true}};
    // Without skills the instance advertises neither resources nor the skills extension, matching
    // newServer, which then never calls registerSkills.
    if (withSkills) {
        caps["resources"] = mcp::Json::object();
        caps["extensions"] = {{"io.modelcontextprotocol/skills", {{"directoryRead", true}}}};
    }
    return caps;
}

base::Status registerSkills(mcp::Server& server) {
    auto tree = skillFiles().sub("skills");
    // An error from locating the skills subtree is passed through unchanged; one from serving it
    // gets a "skills: " prefix.
    if (!tree) return base::fail(std::move(tree).error());
    auto skills = mcpskills::Serve(server, *tree);
    if (!skills) return base::fail("skills: " + skills.error().message);
    return {};
}

base::Result<std::unique_ptr<mcp::Server>> newServer(bool withSkills, bool allowPath) {
    mcp::ServerOptions opts;
    opts.name = "zorvan-barcode-server";
    opts.version = version::Version;
    opts.instructions = instructions();
    opts.capabilities = capabilities(withSkills);
    // Fills the TTL only when the hints have none (zero or unset), so a lifetime set before the
    // hook runs is kept.
    opts.cacheHook = [](const std::string&, mcp::CacheHints& hints) {
        if (!hints.ttlMs) hints.ttlMs = kCacheTtlMs;
    };
    auto server = std::make_unique<mcp::Server>(std::move(opts));

    tools::registerBarcodeTools(*server);
    tools::registerWifiTools(*server);
    tools::registerVCardTools(*server);
    tools::registerVCalendarTools(*server);
    tools::registerEPCTools(*server);
    tools::registerCryptoTools(*server);
    tools::registerGeoTools(*server);
    tools::registerCommunicationTools(*server);
    // allowPath decides whether decode_barcode offers and honours the path argument; the rest of
    // the registrations are the same for every instance.
    tools::registerDecodeTools(*server, allowPath);
    tools::registerPrompts(*server);
    if (withSkills) {
        // If the skills cannot be served, the half-built instance is dropped and the caller gets
        // the error instead.
        if (auto status = registerSkills(*server); !status) return base::fail(std::move(status).error());
    }
    return server;
}

}  // namespace server
