/*
 * Turns a generated barcode Image into SVG text: a full-size background rect, one path whose
 * subpaths are one-unit-high rectangles covering each run of dark pixels, and, when ShowText is
 * set, a centred caption in a band below the symbol whose height and font size come from
 * captionLayout. Path data is built row by row from templates that leave out the row number, so a
 * run of equal consecutive rows is formatted once and only its y is written per row. GenerateSVG
 * calls Generate and then barcodeToSVG, passing either one's error through unchanged. Colours and
 * caption text go through escapeXML before they reach an attribute or element.
 */
#include "barcodes/svg.hpp"

#include <charconv>
#include <cstring>
#include <vector>

#include "barcodes/caption.hpp"
#include "barcodes/generate.hpp"
#include "base/utf8.hpp"

namespace barcodes {
namespace {

// Sixteen bytes hold any int with its sign, so to_chars cannot run out of room here and its error
// code is ignored.
void appendInt(std::string& out, int v) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    out.append(buf, end);
}

// Case-insensitive ASCII match, so "Transparent" or "TRANSPARENT" also qualify; only an
// exact-length match turns the background into fill="none".
bool isTransparent(std::string_view color) {
    constexpr std::string_view kWord = "transparent";
    if (color.size() != kWord.size()) return false;
    for (size_t i = 0; i < kWord.size(); ++i) {
        char c = color[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kWord[i]) return false;
    }
    return true;
}

// The path segments of one row of pixels: "M<x> <y> h<n> v1 h-<n> z " for
// every maximal run of dark pixels, kept as a template without the row
// number so that identical rows (every row of a bar code, the rows of one
// module of a scaled matrix code) are formatted once.
struct RowTemplate {
    std::string text;
    std::vector<size_t> yAt;  // where the row number goes, one per run
};

// Any nonzero pixel counts as dark. Example: row {0,1,1,0,1} gives "M1  h2 v1 h-2 z M4  h1 v1 h-1
// z ", with yAt pointing between the two spaces after each x, so the filled form reads "M1 7 h2 v1
// h-2 z" for row 7. A row without dark pixels gives empty text and no yAt entries.
RowTemplate rowTemplate(const std::uint8_t* row, int w) {
    RowTemplate t;
    int x = 0;
    while (x < w) {
        if (!row[x]) {
            ++x;
            continue;
        }
        const int start = x;
        while (x < w && row[x]) ++x;
        const int n = x - start;
        t.text += 'M';
        appendInt(t.text, start);
        t.text += ' ';
        t.yAt.push_back(t.text.size());
        t.text += " h";
        appendInt(t.text, n);
        t.text += " v1 h-";
        appendInt(t.text, n);
        t.text += " z ";
    }
    return t;
}

// The path data of the whole image, rows top to bottom.
void appendPathData(std::string& out, const Image& img, size_t extra) {
    const int w = img.width();
    const int h = img.height();
    std::vector<RowTemplate> templates;
    std::vector<size_t> rowTemplateIndex(static_cast<size_t>(h));
    size_t total = 0;
    for (int y = 0; y < h; ++y) {
        if (y == 0 || std::memcmp(img.row(y), img.row(y - 1), static_cast<size_t>(w)) != 0) {
            templates.push_back(rowTemplate(img.row(y), w));
        }
        rowTemplateIndex[static_cast<size_t>(y)] = templates.size() - 1;
        const RowTemplate& t = templates.back();
        total += t.text.size() + t.yAt.size() * 10;
    }
    out.reserve(out.size() + total + extra);
    char ybuf[16];
    for (int y = 0; y < h; ++y) {
        const RowTemplate& t = templates[rowTemplateIndex[static_cast<size_t>(y)]];
        // Rows without dark runs add nothing to the path.
        if (t.yAt.empty()) continue;
        // The row number is formatted once and then spliced in at every recorded position of the
        // template.
        const auto ylen = static_cast<size_t>(std::to_chars(ybuf, ybuf + sizeof ybuf, y).ptr - ybuf);
        size_t from = 0;
        for (size_t at : t.yAt) {
            out.append(t.text, from, at - from);
            out.append(ybuf, ylen);
            from = at;
        }
        out.append(t.text, from, std::string::npos);
    }
}

}  // namespace

// Input is walked rune by rune: the five XML special characters become entities, an undecodable
// sequence is written as an encoded U+FFFD, and every other rune is copied as its original bytes.
// The reserve is only a lower bound, since entities lengthen the output.
std::string escapeXML(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    while (!s.empty()) {
        const base::Rune r = base::decodeRune(s);
        switch (r.cp) {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                if (r.cp == base::kReplacementChar) {
                    base::appendUtf8(out, base::kReplacementChar);
                } else {
                    out.append(s.data(), static_cast<size_t>(r.size));
                }
        }
        s.remove_prefix(static_cast<size_t>(r.size));
    }
    return out;
}

// A null image is refused before any output is built. The viewBox height grows by the caption
// band. Example: w=200, h=100, band=24 gives viewBox "0 0 200 124", with the text centred at x=100
// and its baseline at y=118.
base::Result<std::string> barcodeToSVG(const Image* img, const BarcodeOptions& opts) {
    if (img == nullptr) return base::fail("barcode is nil");
    const int w = img->width();
    const int h = img->height();

    int viewHeight = h;
    std::string caption;
    CaptionLayout layout;
    if (opts.ShowText) {
        caption = opts.CustomText.empty() ? img->Content() : opts.CustomText;
        layout = captionLayout(caption, w, h, opts);
        viewHeight = h + layout.band;
    }
    const std::string fill = escapeXML(isTransparent(opts.BackgroundColor) ? "none" : opts.BackgroundColor);
    const std::string fg = escapeXML(opts.ForegroundColor);

    std::string out;
    out += "<svg width=\"100%\" height=\"100%\" viewBox=\"0 0 ";
    appendInt(out, w);
    out += ' ';
    appendInt(out, viewHeight);
    out += "\" xmlns=\"http://www.w3.org/2000/svg\" shape-rendering=\"crispEdges\">\n  <rect width=\"";
    appendInt(out, w);
    out += "\" height=\"";
    appendInt(out, viewHeight);
    out += "\" fill=\"";
    out += fill;
    out += "\"/>\n  <path d=\"";
    // The extra reserve covers the closing attributes, the foreground colour written twice and a
    // caption that may grow up to six times when escaped.
    appendPathData(out, *img, 300 + 2 * fg.size() + 6 * caption.size());
    out += "\" fill=\"";
    out += fg;
    out += "\"/>\n  ";
    if (opts.ShowText) {
        out += "<text x=\"";
        appendInt(out, w / 2);
        out += "\" y=\"";
        appendInt(out, h + layout.band * 3 / 4);
        out += "\" font-family=\"sans-serif, monospace\" font-size=\"";
        appendInt(out, layout.fontSize);
        out += "\" text-anchor=\"middle\" fill=\"";
        out += fg;
        out += "\">";
        out += escapeXML(caption);
        out += "</text>";
    }
    out += "\n</svg>";
    return out;
}

// Both failures are forwarded as they are; on success the SVG string is moved out of the result.
base::Result<std::string, GenError> GenerateSVG(std::string_view type, std::string_view data,
                                                BarcodeOptions opts) {
    auto img = Generate(type, data, opts);
    if (!img) return base::fail(std::move(img).error());
    auto svg = barcodeToSVG(&*img, opts);
    if (!svg) return base::fail(std::move(svg).error());
    return std::move(svg).value();
}

}  // namespace barcodes
