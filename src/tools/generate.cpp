/*
 * Implements the generate_barcode tool and the shared pipeline that every generate tool ends in.
 * The tool handler lowercases the symbology, then passes it with the data and the raw JSON
 * arguments to handleBarcodeGeneration. That function layers the common arguments over the
 * symbology's default options and renders SVG or PNG. It can store the image through the
 * process-wide artifact client, then builds the text, image and structured results.
 * getCommonProperties, barcodeOutputSchema and toolTitle supply the schema parts and titles that
 * the payload tools reuse. The artifact client has to be set before registration, because
 * save_artifact and filename are only offered while one is present.
 */
#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "barcodes/barcodes.hpp"
#include "base/utf8.hpp"
#include "tools/tools.hpp"

#include "artifact/artifact.hpp"

namespace tools {
namespace {

// The process-wide artifact store client: set once at start-up, before any
// server instance is built, and only read afterwards.
std::shared_ptr<const artifact::Client> gArtifactClient;

using mcp::Json;

// Builds a bare JSON Schema property; callers add keys such as default or enum to the returned
// object afterwards.
Json prop(const char* type, const char* description) { return Json{{"type", type}, {"description", description}}; }

// The structured result of every successful generate call.
struct BarcodeOutput {
    // Holds the symbology exactly as the pipeline received it: lowercased by the generate_barcode
    // handler, and always qr for the payload tools.
    std::string barcodeType;
    std::string format;
    std::string mimeType;
    // Filled from encodedData(), so for EAN/UPC it holds the completed code rather than the raw
    // input.
    std::string encodedData;
    // Stays empty unless the artifact write succeeded.
    std::string artifactId;

    Json toJson() const {
        Json j{{"barcode_type", barcodeType}, {"format", format}, {"mime_type", mimeType},
               {"encoded_data", encodedData}};
        // Leaving the key out keeps the output in line with barcodeOutputSchema, where artifact_id
        // is the only property not listed as required.
        if (!artifactId.empty()) j["artifact_id"] = artifactId;
        return j;
    }
};

// Argument accessors: a value of another JSON type counts as absent.
const Json* arg(const Json& args, const char* name) {
    // Arguments that are not an object, such as null or an array, give nullptr for every name, so
    // every accessor reports the argument as absent.
    if (!args.is_object()) return nullptr;
    auto it = args.find(name);
    // The returned pointer aims into args itself and is valid only while that JSON value lives
    // unchanged.
    return it == args.end() ? nullptr : &*it;
}

// An empty string comes back as a value, not as nullopt, so callers that treat empty as absent
// test for it themselves.
std::optional<std::string> stringArg(const Json& args, const char* name) {
    const Json* v = arg(args, name);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// Only a JSON true or false counts; the string "true" or the number 1 is treated as absent.
std::optional<bool> boolArg(const Json& args, const char* name) {
    const Json* v = arg(args, name);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

// A number truncated toward zero and clamped to the int range.
std::optional<int> intArg(const Json& args, const char* name) {
    const Json* v = arg(args, name);
    if (!v || !v->is_number()) return std::nullopt;
    double d;
    // Unsigned JSON integers take their own path and clamp only at the top, e.g. 4294967296
    // becomes 2147483647.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                                : static_cast<int>(u);
    }
    // Signed integers pass through double and are clamped below, e.g. -5000000000 becomes INT_MIN.
    if (v->is_number_integer()) {
        d = static_cast<double>(v->get<std::int64_t>());
    } else {
        // Fractions truncate toward zero: 3.9 gives 3 and -3.9 gives -3.
        d = std::trunc(v->get<double>());
        // NaN would pass both range tests below and reach the cast, so it maps to 0 here;
        // infinities are caught by the clamps.
        if (std::isnan(d)) return 0;
    }
    if (d > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (d < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(d);
}

// Used as the description of the type property, shown next to the enum built from
// barcodes::AllTypes.
const char* kTypeDescription =
    "Barcode type: qr, datamatrix, aztec (tickets, compact, good on screens), pdf417 (boarding passes, shipping "
    "labels), code128 (ASCII), code39 (A-Z 0-9 -.$/+%), ean13, ean8, upca, itf (even number of digits)";
const char* kDataDescription =
    "The data to encode. ean13/ean8/upca: digits only, 13/8/12 digits with check digit or 12/7/11 without (it is "
    "then computed); a wrong check digit is rejected with the expected one";

// A missing or non-string type or data becomes an empty string and still goes to the pipeline, so
// rejecting it is left to the barcode generator.
base::Result<mcp::CallToolResult> generateBarcodeHandler(const mcp::RequestContext& ctx, const Json& args) {
    std::string type = stringArg(args, "type").value_or("");
    // Casting through unsigned char keeps std::tolower defined for bytes above 127; lowercasing
    // lets a caller send QR or EAN13.
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string data = stringArg(args, "data").value_or("");
    return handleBarcodeGeneration(ctx, type, data, args);
}

}  // namespace

// Returns a new object on each call, so callers can add or override properties without affecting
// other tools' schemas.
Json getCommonProperties() {
    Json p = Json::object();
    p["format"] = prop("string", "Output format (svg or png)");
    p["format"]["default"] = "svg";
    p["format"]["enum"] = Json::array({"svg", "png"});
    p["width"] = prop("integer", "Width of the image (optional)");
    p["height"] = prop("integer", "Height of the image (optional)");
    p["text"] = prop("boolean", "Show text below barcode (if supported)");
    p["quiet_zone"] = prop("boolean",
                           "Blank margin around the code that scanners need (default true); set false only when you "
                           "add your own margin");
    p["quiet_zone"]["default"] = true;
    p["caption"] = prop("string", "Custom caption below the code instead of the encoded content (implies text)");
    p["font_size"] = prop("integer", "Caption font size in pixels (6-200); omit for automatic size");
    p["fg_color"] = prop("string", "Foreground color (e.g. black, #ff0000)");
    p["fg_color"]["default"] = "black";
    p["bg_color"] = prop("string", "Background color (e.g. white, transparent, #ffffff)");
    p["bg_color"]["default"] = "white";
    // Checked when the schema is built: a tool registered before setArtifactClient never announces
    // these two properties.
    if (gArtifactClient) {
        p["save_artifact"] = prop("boolean", "If true, saves the barcode to Depotix service");
        p["filename"] = prop("string", "Optional filename for the artifact (e.g. 'mybarcode.png')");
    }
    return p;
}

const Json& barcodeOutputSchema() {
    // Built once, on first use, as a function-local static, whose initialisation C++ makes
    // thread-safe; every generate tool gets a reference to the same object.
    static const Json schema = [] {
        Json props = Json::object();
        props["barcode_type"] = prop("string", "Symbology that was generated, e.g. qr or ean13");
        props["format"] = Json{{"type", "string"}, {"enum", Json::array({"svg", "png"})}};
        props["mime_type"] = prop("string", "image/svg+xml or image/png");
        props["encoded_data"] =
            prop("string",
                 "Exact payload inside the code (EAN/UPC including check digit, generated vCard/iCalendar/EPC text)");
        props["artifact_id"] = prop("string", "ID in Depotix when save_artifact was set");
        return Json{{"type", "object"},
                    {"properties", props},
                    {"required", Json::array({"barcode_type", "format", "mime_type", "encoded_data"})}};
    }();
    return schema;
}

std::string toolTitle(const std::string& tool) {
    // The ten entries are searched one by one; a name not in the table gets an empty title.
    static const std::pair<const char*, const char*> kTitles[] = {
        {"generate_barcode", "Barcode or QR code"},
        {"generate_epc_qr", "GiroCode (SEPA transfer)"},
        {"generate_wifi_qr", "Wi-Fi access QR code"},
        {"generate_vcard_qr", "Business card QR code (vCard)"},
        {"generate_event_qr", "Calendar event QR code"},
        {"generate_crypto_qr", "Crypto payment QR code"},
        {"generate_geo_qr", "Map location QR code"},
        {"generate_tel_qr", "Phone call QR code"},
        {"generate_sms_qr", "SMS QR code"},
        {"generate_email_qr", "Email QR code"},
    };
    for (const auto& [name, title] : kTitles)
        if (tool == name) return title;
    return {};
}

// Trims whitespace for every type. For ean13, ean8 and upca it reports the Code from
// barcodes::CheckRetail, which per the data description carries the check digit even when the
// caller left it off.
std::string encodedData(const std::string& btype, const std::string& data) {
    std::string trimmed = base::trimSpace(data);
    if (btype == "ean13" || btype == "ean8" || btype == "upca") return barcodes::CheckRetail(btype, trimmed).Code;
    return trimmed;
}

// The pointer is moved in, so the store shares ownership with any other copies the caller still
// holds.
void setArtifactClient(std::shared_ptr<const artifact::Client> client) { gArtifactClient = std::move(client); }

bool hasArtifactClient() { return gArtifactClient != nullptr; }

base::Result<mcp::CallToolResult> handleBarcodeGeneration(const mcp::RequestContext& ctx,
                                                          const std::string& btype, const std::string& data,
                                                          const Json& args) {
    // A missing, non-string or empty format becomes svg; the comparisons below are case-sensitive,
    // so PNG falls into the unsupported branch.
    std::string format = stringArg(args, "format").value_or("");
    if (format.empty()) format = "svg";

    // Starts from the symbology's defaults so that each argument below overrides only what the
    // caller actually set.
    barcodes::BarcodeOptions opts = barcodes::DefaultOptions(btype);
    // Sizes go through intArg, so 300.7 becomes 300; any range check beyond the int limits is left
    // to the generator.
    if (auto w = intArg(args, "width")) opts.Width = *w;
    if (auto h = intArg(args, "height")) opts.Height = *h;
    if (auto t = boolArg(args, "text")) opts.ShowText = *t;
    if (auto fs = intArg(args, "font_size")) opts.FontSize = *fs;
    // Only an explicit false changes anything; true, or no argument at all, keeps the default.
    if (auto qz = boolArg(args, "quiet_zone"); qz && !*qz) opts.NoQuietZone = true;
    if (auto caption = stringArg(args, "caption")) {
        std::string trimmed = base::trimSpace(*caption);
        // A blank caption is ignored. A non-blank one turns ShowText on even when text was false,
        // because it is applied after text.
        if (!trimmed.empty()) {
            opts.ShowText = true;
            opts.CustomText = std::move(trimmed);
        }
    }
    // Empty colour strings are skipped so they cannot wipe out the default colours.
    if (auto fg = stringArg(args, "fg_color"); fg && !fg->empty()) opts.ForegroundColor = *fg;
    if (auto bg = stringArg(args, "bg_color"); bg && !bg->empty()) opts.BackgroundColor = *bg;

    std::string content;
    std::string mimeType;
    if (format == "svg") {
        auto svg = barcodes::GenerateSVG(btype, data, opts);
        // A generator failure is returned as a successful call whose result has isError set and
        // holds one text item, unlike an unknown format, which fails the call itself.
        if (!svg) {
            mcp::CallToolResult r;
            r.isError = true;
            r.content.push_back(mcp::Content::makeText("Error generating barcode: " + svg.error().message));
            return r;
        }
        content = std::move(*svg);
        mimeType = "image/svg+xml";
    } else if (format == "png") {
        auto png = barcodes::GeneratePNG(btype, data, opts);
        if (!png) {
            mcp::CallToolResult r;
            r.isError = true;
            r.content.push_back(mcp::Content::makeText("Error generating barcode: " + png.error().message));
            return r;
        }
        // Here the string holds raw PNG bytes, not text.
        content = std::move(*png);
        mimeType = "image/png";
    } else {
        return base::fail("unsupported format: " + format);
    }

    // encoded_data is worked out from the input data, not from the rendered image.
    BarcodeOutput out{btype, format, mimeType, encodedData(btype, data), {}};

    mcp::CallToolResult result;
    // Saving needs both the argument and a configured client; without a client, save_artifact is
    // ignored with no message.
    if (boolArg(args, "save_artifact").value_or(false) && gArtifactClient) {
        std::string fileName = stringArg(args, "filename").value_or("");
        // Default name example: type ean13 in png gives barcode_ean13.png.
        if (fileName.empty()) fileName = fmt::format("barcode_{}.{}", btype, format);
        // Hands the request's cancelFlag to the write, along with the MIME type and a description
        // naming the symbology.
        auto saved = gArtifactClient->Write(artifact::CallContext{std::nullopt, ctx.cancelFlag}, fileName, content,
                                            {artifact::WithMimeType(mimeType),
                                             artifact::WithDescription(fmt::format("Generated {} barcode", btype))});
        if (saved) {
            result.content.push_back(
                mcp::Content::makeText(fmt::format("Artifact saved as '{}' (ID: {})", fileName, saved->id())));
            out.artifactId = saved->id();
        } else {
            // A failed save adds an error text but does not set isError, and the image is still
            // returned below.
            result.content.push_back(mcp::Content::makeText("Error saving artifact: " + saved.error().message));
        }
    }
    // Content order: any save message comes first, then for SVG the markup itself as text, or for
    // PNG a short text followed by the image item.
    if (format == "svg") result.content.push_back(mcp::Content::makeText(std::move(content)));
    if (format == "png") {
        result.content.push_back(
            mcp::Content::makeText(fmt::format("Generated {} barcode in {} format.", btype, format)));
        result.content.push_back(mcp::Content::makeImage(std::move(content), mimeType));
    }
    // Set on every successful render, including when the save failed.
    result.structuredContent = out.toJson();
    return result;
}

void registerBarcodeTools(mcp::Server& server) {
    Json props = getCommonProperties();
    Json type = prop("string", kTypeDescription);
    Json types = Json::array();
    // The enum is copied from barcodes::AllTypes, so it follows whatever types that list holds.
    for (const auto& t : barcodes::AllTypes) types.push_back(t);
    type["enum"] = types;
    props["type"] = type;
    props["data"] = prop("string", kDataDescription);

    mcp::Tool tool;
    tool.name = "generate_barcode";
    tool.title = toolTitle(tool.name);
    tool.description = "Generates a barcode image (SVG or PNG) from data";
    // Only type and data are required; every common property is optional.
    tool.inputSchema = Json{{"type", "object"}, {"properties", props}, {"required", Json::array({"type", "data"})}};
    tool.outputSchema = barcodeOutputSchema();
    server.addTool(std::move(tool), generateBarcodeHandler);
}

}  // namespace tools
