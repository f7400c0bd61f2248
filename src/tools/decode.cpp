// decode_barcode: reads every code in an image given as a file path (stdio
// only) or as base64 text, and splits known payloads into fields.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "barcodes/read/read.hpp"
#include "base/utf8.hpp"
#include "qrformats/qrformats.hpp"
#include "tools/tools.hpp"

namespace tools {

using mcp::Json;

namespace {

// The 20 MiB limit on image bytes, used for the file size, the bytes read and the estimated
// decoded size of base64 input; kMaxImageMB states the same limit for messages and has to be kept
// in step with it.
constexpr std::uint64_t kMaxImageBytes = 20u * 1024 * 1024;
constexpr int kMaxImageMB = 20;

const char* kDecodeDescription =
    "Reads barcodes and QR codes from an image and reports symbology and content; known payloads "
    "(GiroCode/EPC "
    "with IBAN check, securPharm pharmaceutical pack codes with PZN, batch, expiry and serial, vCard, Wi-Fi, "
    "calendar event, geo, tel, SMS, email, crypto, URL) are split into fields. Finds several codes per "
    "image. "
    "Reads qr, datamatrix, aztec, pdf417, ean13, ean8, upca, code128, code39 and itf.";

// The system's text for an errno value, starting in lower case.
std::string systemMessage(int err) {
    // strerror text with its first ASCII capital lowered, so "No such file or directory" reads as
    // "no such file or directory" after "cannot read x: ".
    std::string s = std::strerror(err);
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
    return s;
}

}  // namespace

// Standard base64 with padding; line feeds and carriage returns are skipped.
// Errors name the offset of the first bad byte of the input.
base::Result<std::string> decodeBase64(std::string_view src) {
    // Built once: each byte maps to its 6-bit value, and 0xff marks every byte outside the
    // alphabet, including '=', line feed and carriage return, which the loop handles itself.
    static const auto table = [] {
        std::array<std::uint8_t, 256> t{};
        t.fill(0xff);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
        return t;
    }();
    auto corrupt = [](size_t at) {
        return base::fail(fmt::format("illegal base64 data at input byte {}", at));
    };
    auto newline = [](char c) { return c == '\n' || c == '\r'; };
    std::string out;
    out.reserve(src.size() / 4 * 3);
    size_t si = 0;
    for (;;) {
        // Each pass reads one group of four symbols; buf starts at zero so the missing symbols of
        // a padded group add nothing to val.
        std::uint8_t buf[4] = {};
        int dlen = 4;
        bool end = false;
        int j = 0;
        for (; j < 4; ++j) {
            if (si == src.size()) {
                // Input that ends exactly at a group boundary is complete, so empty input yields
                // an empty string; ending inside a group without padding is an error.
                if (j == 0) return out;
                return corrupt(si - j);
            }
            const char in = src[si++];
            const std::uint8_t v = table[static_cast<unsigned char>(in)];
            if (v != 0xff) {
                buf[j] = v;
                continue;
            }
            if (newline(in)) {
                // Cancels the loop's ++j, so a line break takes no slot in the group.
                --j;
                continue;
            }
            if (in != '=') return corrupt(si - 1);
            // Padding: the end of the data.
            if (j == 0 || j == 1) return corrupt(si - 1);
            // '=' may only fill the third or fourth slot: "TQ==" reaches it with j 2, must have a
            // second '=' and gives dlen 2; "TWE=" reaches it with j 3 and gives dlen 3.
            if (j == 2) {
                while (si < src.size() && newline(src[si])) ++si;
                if (si == src.size()) return corrupt(src.size());
                if (src[si] != '=') return corrupt(si - 1);
                ++si;
            }
            while (si < src.size() && newline(src[si])) ++si;
            // After padding only line breaks may follow; any other byte, even a further group, is
            // an error at its offset.
            if (si < src.size()) return corrupt(si);
            dlen = j;
            end = true;
            break;
        }
        // Four 6-bit values fill 24 bits, read as three bytes from high to low; dlen-1 of them are
        // kept, so a full group gives 3 bytes, "TWE=" gives 2 and "TQ==" gives 1.
        const std::uint32_t val = std::uint32_t(buf[0]) << 18 | std::uint32_t(buf[1]) << 12 |
                                  std::uint32_t(buf[2]) << 6 | std::uint32_t(buf[3]);
        const char bytes[3] = {static_cast<char>(val >> 16), static_cast<char>(val >> 8),
                               static_cast<char>(val)};
        out.append(bytes, static_cast<size_t>(dlen - 1));
        if (end) return out;
    }
}

// Exactly one of path and b64 must be non-empty, an empty string counting as not given; either way
// the raw image bytes come back for the decoder.
base::Result<std::string> loadImage(const std::string& path, const std::string& b64) {
    if (!path.empty()) {
        if (!b64.empty()) return base::fail("pass either path or image_base64, not both");
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return base::fail(
                fmt::format("cannot read {}: {} \u2014 pass an absolute path to an existing image file", path,
                            systemMessage(errno)));
        // Size is checked before opening; the message rounds down, so a 25,000,000-byte file is
        // reported as 23 MB.
        if (static_cast<std::uint64_t>(st.st_size) > kMaxImageBytes)
            return base::fail(fmt::format("image file is {} MB, at most {} MB are accepted",
                                          static_cast<std::uint64_t>(st.st_size) / (1024 * 1024),
                                          kMaxImageMB));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return base::fail(fmt::format("cannot read {}: {}", path, systemMessage(errno)));
        std::string data(static_cast<size_t>(st.st_size), '\0');
        size_t got = 0;
        int err = 0;
        for (;;) {
            // The buffer is sized from stat, but reading goes on to end of file: when it is full
            // it grows by 64 KiB, so a file that grew since stat is read past its old size instead
            // of being cut there.
            if (got == data.size()) data.resize(data.size() + 65536);
            const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            // A read interrupted by a signal is retried; any other error ends the loop and is
            // reported after the descriptor is closed.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) err = errno;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
            if (got > kMaxImageBytes + 1) break;  // grew while being read; the engine refuses it
        }
        ::close(fd);
        if (err) return base::fail(fmt::format("cannot read {}: {}", path, systemMessage(err)));
        data.resize(got);
        return data;
    }
    if (!b64.empty()) {
        std::string_view text = b64;
        // A data URI is cut after its first comma, so "data:image/png;base64,iVBOR" leaves
        // "iVBOR"; without a comma the text is kept whole.
        if (text.starts_with("data:")) {
            const size_t comma = text.find(',');
            if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
        }
        // Estimates the decoded size before decoding: 28,000,000 characters give 7,000,000 groups
        // of 3 bytes, 21,000,000 bytes, above the 20,971,520 limit, so the text is refused
        // undecoded; line breaks count towards the estimate.
        if (static_cast<std::uint64_t>(text.size() / 4) * 3 > kMaxImageBytes)
            return base::fail(fmt::format("image is larger than {} MB", kMaxImageMB));
        // Only the ends are trimmed; inside the text decodeBase64 skips line breaks but rejects
        // spaces and tabs.
        auto bytes = decodeBase64(base::trimSpace(text));
        if (!bytes) return base::fail("image_base64 is not valid base64: " + bytes.error().message);
        return std::move(*bytes);
    }
    return base::fail("no image given \u2014 pass path (absolute file path) or image_base64");
}

// Joins fields as name=value pairs with ", ", e.g. ssid Home and type WPA give "ssid=Home,
// type=WPA"; no fields give an empty string.
std::string describeFields(const std::map<std::string, std::string>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {  // std::map: ascending byte order
        if (!out.empty()) out += ", ";
        out += name;
        out += '=';
        out += value;
    }
    return out;
}

const Json& decodeOutputSchema() {
    // Built once and returned by reference; its shape mirrors the structuredContent that
    // decodeHandler builds: count, and per code barcode_type, text and the optional content and
    // points.
    static const Json schema = [] {
        Json point{{"type", "object"},
                   {"properties", {{"x", {{"type", "integer"}}}, {"y", {{"type", "integer"}}}}}};
        Json content{{"type", "object"},
                     {"description",
                      "The payload split into fields when it is a known format (omitted for plain text)"},
                     {"required", Json::array({"kind"})},
                     {"properties",
                      {{"kind",
                        {{"type", "string"},
                         {"enum", Json::array({"epc", "wifi", "vcard", "event", "geo", "tel", "sms", "email",
                                               "crypto", "url", "pharma"})}}},
                       {"fields", {{"type", "object"}, {"additionalProperties", {{"type", "string"}}}}}}}};
        Json code{
            {"type", "object"},
            {"required", Json::array({"barcode_type", "text"})},
            {"properties",
             {{"barcode_type", {{"type", "string"}, {"description", "Symbology, e.g. qr, ean13, aztec"}}},
              {"text",
               {{"type", "string"}, {"description", "Content of the code (EAN/UPC including check digit)"}}},
              {"content", std::move(content)},
              {"points",
               {{"type", "array"},
                {"description", "Corner or finder points in image pixels"},
                {"items", std::move(point)}}}}}};
        return Json{{"type", "object"},
                    {"required", Json::array({"count", "codes"})},
                    {"properties",
                     {{"count", {{"type", "integer"}, {"description", "Number of codes found"}}},
                      {"codes", {{"type", "array"}, {"items", std::move(code)}}}}}};
    }();
    return schema;
}

namespace {

// Missing keys, non-string values and non-object arguments all give an empty string, which
// loadImage treats as not given.
std::string stringArgument(const Json& args, const char* name) {
    if (!args.is_object()) return {};
    auto it = args.find(name);
    if (it == args.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

base::Result<mcp::CallToolResult> decodeHandler(bool allowPath, const Json& args) {
    // Without allowPath a path sent by the client is ignored, so only image_base64 can supply the
    // image.
    const std::string path = allowPath ? stringArgument(args, "path") : std::string();
    const std::string b64 = stringArgument(args, "image_base64");
    auto bytes = loadImage(path, b64);
    if (!bytes) return base::fail(std::move(bytes).error());
    auto decoded = barcodes::DecodeImageBytesWith(*bytes, barcodes::DecodeOptions{});
    if (!decoded) return base::fail(base::sanitizeUtf8(decoded.error().Error()));

    const auto& codes = decoded->codes;
    std::string summary = fmt::format("Found {} code(s):", codes.size());
    Json list = Json::array();
    for (const barcodes::Decoded& d : codes) {
        // Texts read from images need not be valid UTF-8.
        const std::string type = base::sanitizeUtf8(d.Type);
        const std::string text = base::sanitizeUtf8(d.Text);
        Json code{{"barcode_type", type}, {"text", text}};
        summary += "\n- " + type + ": " + text;
        // Parsed from the raw text, while the reported text and fields are sanitized copies.
        const qrformats::Parsed parsed = qrformats::Parse(d.Text);
        if (parsed.Kind != "text") {
            std::map<std::string, std::string> fields;
            // Copied into a std::map so the fields come out sorted; if two keys become equal after
            // sanitizing, the later one overwrites the earlier.
            for (const auto& [k, v] : parsed.Fields) fields[base::sanitizeUtf8(k)] = base::sanitizeUtf8(v);
            Json content{{"kind", parsed.Kind}};
            if (!fields.empty()) content["fields"] = Json(fields);
            code["content"] = std::move(content);
            summary += "\n  (" + parsed.Kind + ": " + describeFields(fields) + ")";
        }
        if (!d.Points.empty()) {
            Json pts = Json::array();
            for (const auto& p : d.Points) pts.push_back(Json{{"x", p.x}, {"y", p.y}});
            code["points"] = std::move(pts);
        }
        list.push_back(std::move(code));
    }
    mcp::CallToolResult result;
    result.content.push_back(mcp::Content::makeText(std::move(summary)));
    // count equals the length of codes; when the decoder returns no codes without an error, the
    // result is still a success with count 0.
    result.structuredContent = Json{{"count", codes.size()}, {"codes", std::move(list)}};
    return result;
}

}  // namespace

void registerDecodeTools(mcp::Server& server, bool allowPath) {
    mcp::Tool tool;
    tool.name = "decode_barcode";
    tool.title = "Read barcodes from an image";
    tool.description = kDecodeDescription;
    // The description, the input schema and the handler all follow allowPath, so a server without
    // it neither advertises nor reads path; the schema requires neither property, and loadImage
    // enforces that exactly one is given.
    if (allowPath) tool.description += " Pass either path or image_base64.";
    Json props{
        {"image_base64",
         {{"type", "string"},
          {"description", "PNG, JPEG, GIF or WebP image, base64 encoded (a data: URI prefix is accepted)"}}}};
    if (allowPath)
        props["path"] = {{"type", "string"},
                         {"description", "Absolute path of a PNG, JPEG, GIF or WebP file on this computer"}};
    tool.inputSchema = Json{{"type", "object"}, {"properties", std::move(props)}};
    tool.outputSchema = decodeOutputSchema();
    server.addTool(std::move(tool), [allowPath](const mcp::RequestContext&, const Json& args) {
        return decodeHandler(allowPath, args);
    });
}

}  // namespace tools
