#include "barcodes/svg.hpp"

#include <charconv>

#include "barcodes/caption.hpp"
#include "barcodes/generate.hpp"
#include "base/utf8.hpp"

namespace barcodes {
namespace {

void appendInt(std::string& out, int v) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    out.append(buf, end);
}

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

// "M<x> <y> h<n> v1 h-<n> z " for every maximal run of dark pixels, row by row.
std::string pathData(const Image& img) {
    std::string d;
    d.reserve(static_cast<size_t>(img.height()) * 64);
    const int w = img.width();
    for (int y = 0; y < img.height(); ++y) {
        const std::uint8_t* row = img.row(y);
        int x = 0;
        while (x < w) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < w && row[x]) ++x;
            const int n = x - start;
            d += 'M';
            appendInt(d, start);
            d += ' ';
            appendInt(d, y);
            d += " h";
            appendInt(d, n);
            d += " v1 h-";
            appendInt(d, n);
            d += " z ";
        }
    }
    return d;
}

}  // namespace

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
    const std::string d = pathData(*img);

    std::string out;
    out.reserve(d.size() + caption.size() + 400);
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
    out += d;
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

base::Result<std::string, GenError> GenerateSVG(std::string_view type, std::string_view data,
                                                BarcodeOptions opts) {
    auto img = Generate(type, data, opts);
    if (!img) return base::fail(std::move(img).error());
    auto svg = barcodeToSVG(&*img, opts);
    if (!svg) return base::fail(std::move(svg).error());
    return std::move(svg).value();
}

}  // namespace barcodes
