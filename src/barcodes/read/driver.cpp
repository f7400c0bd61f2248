// The decode driver: the ladder of reading passes, one pass over the
// platform readers, format names and the point frames.
#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "barcodes/read/detail.hpp"
#include "pdf417decode/reader.hpp"

namespace barcodes {
namespace detail {

Point frame::point(double x, double y) const {
    return {static_cast<int>(ox + x * f), static_cast<int>(oy + y * f)};
}

Point frame::inverse(Point p) const {
    return {static_cast<int>((p.x - ox) / f), static_cast<int>((p.y - oy) / f)};
}

readerSet firstReaders(int family) {
    switch (family) {
        case FamilyMatrix:
            return setMatrix;
        case FamilyLinear:
            return setLinear;
        default:
            return setAll;
    }
}

std::string typeOfFormat(int zxingFormat) {
    using F = ZXing::BarcodeFormat;
    switch (static_cast<F>(zxingFormat)) {
        case F::Aztec:
            return "aztec";
        case F::Codabar:
            return "CODABAR";
        case F::Code39:
            return "code39";
        case F::Code93:
            return "CODE_93";
        case F::Code128:
            return "code128";
        case F::DataMatrix:
            return "datamatrix";
        case F::EAN8:
            return "ean8";
        case F::EAN13:
            return "ean13";
        case F::ITF:
            return "itf";
        case F::MaxiCode:
            return "MAXICODE";
        case F::PDF417:
            return "pdf417";
        case F::QRCode:
            return "qr";
        case F::DataBar:
            return "RSS_14";
        case F::DataBarExpanded:
            return "RSS_EXPANDED";
        case F::UPCA:
            return "upca";
        case F::UPCE:
            return "UPC_E";
        default:
            return "unknown format";
    }
}

bool isLinear(std::string_view type) {
    return !(type == "qr" || type == "aztec" || type == "pdf417" || type == "datamatrix");
}

namespace {

using ZXing::BarcodeFormat;

// One platform reader: the formats it reads and how many symbols per call.
struct namedReader {
    ZXing::BarcodeFormats formats;
    BarcodeFormat label;
};

// Fresh reader descriptions for a set, in their fixed order.
std::vector<namedReader> readers(readerSet set) {
    static const namedReader all[] = {
        {BarcodeFormat::DataMatrix, BarcodeFormat::DataMatrix},
        {BarcodeFormat::Aztec, BarcodeFormat::Aztec},
        // The combined UPC/EAN reader: UPC-A symbols come out as EAN-13 with a leading 0.
        {BarcodeFormat::EAN13 | BarcodeFormat::EAN8 | BarcodeFormat::UPCE, BarcodeFormat::EAN13},
        {BarcodeFormat::Code128, BarcodeFormat::Code128},
        {BarcodeFormat::Code39, BarcodeFormat::Code39},
        {BarcodeFormat::ITF, BarcodeFormat::ITF},
    };
    switch (set) {
        case setDataMatrixAztec:
        case setSingleMatrix:
        case setMatrix:
            return {all[0], all[1]};
        case setOneD:
        case setLinear:
            return {all[2], all[3], all[4], all[5]};
        default:
            return {std::begin(all), std::end(all)};
    }
}

// This build of the reader library aborts the process on some inputs unless
// every call disables downscaling, 1-D formats are read one symbol per call,
// and several symbols per call are asked only of the QR Code reader alone.
ZXing::DecodeHints hintsFor(ZXing::BarcodeFormats formats, int maxSymbols) {
    ZXing::DecodeHints h;
    h.setFormats(formats);
    h.setTryHarder(true);
    h.setTryRotate(true);
    h.setTryDownscale(false);
    h.setBinarizer(ZXing::Binarizer::LocalAverage);
    h.setMaxNumberOfSymbols(static_cast<std::uint8_t>(maxSymbols));
    return h;
}

// The luminance source handed to the readers; they binarise it with the
// hybrid (local average) binarizer.
base::Result<ZXing::ImageView> binaryBitmap(const GrayView& img, readerSet) {
    if (img.width <= 0 || img.height <= 0 || img.data == nullptr) return base::fail("empty image");
    return ZXing::ImageView(img.data, img.width, img.height, ZXing::ImageFormat::Lum, img.stride);
}

ZXing::Results readWith(const ZXing::ImageView& view, const ZXing::DecodeHints& hints) {
    ZXing::Results out;
    try {
        for (auto& r : ZXing::ReadBarcodes(view, hints))
            if (r.isValid()) out.push_back(std::move(r));
    } catch (...) {
        out.clear();  // a failing reader contributes nothing
    }
    return out;
}

// The platform readers of one pass over the bordered image (`view`) and the
// image inside the border (`inner`, the same view when there is no border):
// each reader's results in the fixed order of the readers, with the offset
// from the view read to the bordered image. Most of a library call is spent
// binarising the image, so readers that ask for one symbol share calls: one
// call over the formats of all of them that have found nothing yet gives the
// first symbol any of them finds, which is the symbol that reader finds
// alone; the next call goes on without that reader's formats.
std::vector<std::pair<ZXing::Result, int>> readPlatform(const ZXing::ImageView& view,
                                                        const ZXing::ImageView& inner, bool hasInner,
                                                        int border, readerSet set) {
    struct reader {
        ZXing::BarcodeFormats formats;
        int maxSymbols;
        bool matrix;
        ZXing::Results found;
        int offset = 0;
    };
    std::vector<reader> rs;
    if (set == setAll || set == setMatrix) rs.push_back({BarcodeFormat::QRCode, 0xff, true, {}});
    if (set == setSingleMatrix) rs.push_back({BarcodeFormat::QRCode, 1, true, {}});
    for (const namedReader& nr : readers(set)) {
        const bool matrix = nr.label == BarcodeFormat::DataMatrix || nr.label == BarcodeFormat::Aztec;
        rs.push_back({nr.formats, 1, matrix, {}});
    }
    // The QR Code reader reads alone: only it may be asked for several
    // symbols in one call. The other readers ask for one symbol per call.
    std::vector<size_t> qr, matrix, linear;
    for (size_t i = 0; i < rs.size(); ++i) {
        if (rs[i].formats == ZXing::BarcodeFormats(BarcodeFormat::QRCode)) {
            qr.push_back(i);
        } else {
            (rs[i].matrix ? matrix : linear).push_back(i);
        }
    }
    auto owner = [&rs](BarcodeFormat f, const std::vector<size_t>& among) -> std::optional<size_t> {
        for (size_t i : among)
            if (rs[i].formats.testFlag(f)) return i;
        return std::nullopt;
    };

    for (size_t i : qr) {
        const ZXing::DecodeHints hints = hintsFor(rs[i].formats, rs[i].maxSymbols);
        rs[i].found = readWith(view, hints);
        if (rs[i].found.empty() && hasInner) {
            rs[i].found = readWith(inner, hints);
            rs[i].offset = border;
        }
    }
    // One symbol per call over the formats of the readers that have found
    // nothing yet, until a call finds nothing; those left stay in `among`.
    auto readOneByOne = [&](const ZXing::ImageView& v, int offset, std::vector<size_t>& among) {
        while (!among.empty()) {
            ZXing::BarcodeFormats formats;
            for (size_t i : among) formats |= rs[i].formats;
            ZXing::Results one = readWith(v, hintsFor(formats, 1));
            if (one.empty()) break;
            const auto i = owner(one.front().format(), among);
            if (!i) break;
            rs[*i].found.push_back(std::move(one.front()));
            rs[*i].offset = offset;
            among.erase(std::find(among.begin(), among.end(), *i));
        }
    };
    readOneByOne(view, 0, matrix);
    if (hasInner) readOneByOne(inner, border, matrix);
    readOneByOne(inner, hasInner ? border : 0, linear);

    std::vector<std::pair<ZXing::Result, int>> out;
    for (auto& r : rs)
        for (auto& one : r.found) out.emplace_back(std::move(one), r.offset);
    return out;
}

}  // namespace

std::vector<Decoded> decodeOnce(const GrayView& img, const pointMapper& mapper, readerSet set, int border) {
    auto bmp = binaryBitmap(img, set);
    if (!bmp) return {};
    const ZXing::ImageView& view = *bmp;
    // The platform readers lose some codes when the white border meets a dark
    // image edge. Its 1-D readers treat the image edge as a quiet zone, so
    // they read the image inside the border; the matrix readers read the
    // bordered image and, when that gives nothing, the image inside it.
    const bool hasInner = border > 0 && img.width > 2 * border && img.height > 2 * border;
    const ZXing::ImageView innerView =
        hasInner ? view.cropped(border, border, img.width - 2 * border, img.height - 2 * border) : view;

    struct rawResult {
        int format;  // the reader library's format value
        std::string text;
        // In the coordinates of the view read; absent points are skipped.
        std::vector<std::optional<ZXing::PointF>> points;
        int offset;  // from the coordinates of the view read to those of img
    };
    std::vector<rawResult> raw;
    auto take = [&raw](ZXing::Result& r, int offset) {
        rawResult one{static_cast<int>(r.format()), r.text(), {}, offset};
        for (const auto& p : r.position()) one.points.emplace_back(ZXing::PointF(p.x, p.y));
        raw.push_back(std::move(one));
    };
    for (auto& [r, offset] : readPlatform(view, innerView, hasInner, border, set)) take(r, offset);
    if (set == setAll || set == setLinear) {
        // PDF417 with our own reader, on the whole image read; its vertices
        // are in the frame of the matrix as turned for detection.
        const pdf417decode::luminanceView lum{img.data, img.width, img.height, img.stride};
        if (auto found = pdf417decode::Reader{}.DecodeMultiple(lum)) {
            for (auto& symbol : *found) {
                rawResult one{static_cast<int>(BarcodeFormat::PDF417), std::move(symbol.text), {}, 0};
                for (const auto& v : symbol.points) {
                    if (v) {
                        one.points.emplace_back(ZXing::PointF(v->x, v->y));
                    } else {
                        one.points.emplace_back(std::nullopt);
                    }
                }
                raw.push_back(std::move(one));
            }
        }
    }

    std::vector<Decoded> out;
    std::set<std::string> keys;
    for (auto& r : raw) {
        Decoded d;
        d.Type = typeOfFormat(r.format);
        d.Text = std::move(r.text);
        if (d.Type == "ean13" && !d.Text.empty() && d.Text[0] == '0') {
            d.Type = "upca";
            d.Text.erase(0, 1);
        }
        std::string key = d.Type;
        key.push_back('\0');
        key += d.Text;
        if (!keys.insert(std::move(key)).second) continue;
        for (const auto& p : r.points) {
            if (p) d.Points.push_back(mapper.point(p->x + r.offset, p->y + r.offset));
        }
        out.push_back(std::move(d));
    }
    return out;
}

base::Result<std::vector<Decoded>, InputError> decodeAll(const Picture& img, DecodeOptions opts) {
    // A picture that is already one byte a pixel is read in place; toGray
    // would only copy it.
    GrayImage converted;
    GrayView gray{img.pix.data(), 0, 0, img.width, img.height, img.stride};
    if (img.kind == Picture::Kind::RGBA) {
        converted = toGray(img);
        gray = converted.view();
    }
    const frame base(img.minX, img.minY, 1);

    const int longer = std::max(gray.width, gray.height);
    const int k = (longer + 1999) / 2000;
    GrayImage shrunk;
    bool own = false;
    frame wf = base;
    if (k > 1) {
        shrunk = shrink(gray, k);
        wf = base.scaled(1.0 / k);
        own = true;
    }
    if (opts.Sharpen) {
        shrunk = unsharp(own ? shrunk.view() : gray, 2, 1.5);
        own = true;
    }
    const GrayView work = own ? shrunk.view() : gray;

    auto found = decodeScene(work, wf, opts.Family);
    if (!found.empty()) return found;

    const readerSet first = firstReaders(opts.Family);
    {
        GrayImage padded = withQuietZone(work);
        GrayImage big = scale2x(padded.view());
        found = decodeOnce(big.view(), wf.crop(-40, -40).scaled(2), first, 80);
        if (!found.empty()) return found;

        GrayImage inv = invert(padded.view());
        found = decodeOnce(inv.view(), wf.crop(-40, -40), first, 40);
        if (!found.empty()) return found;
    }
    if (opts.Family != FamilyLinear) {
        found = decodeCurved(work, wf, opts);
        if (!found.empty()) return found;
    }
    if (own) {
        found = decodeScene(gray, base, opts.Family);
        if (!found.empty()) return found;
    }
    return base::fail(InputError{"nothing_found",
                                 {},
                                 "no barcode found in the image \u2014 check that the code is sharp, fully "
                                 "visible and not too small"});
}

}  // namespace detail

base::Result<std::vector<Decoded>, InputError> DecodeWith(const Picture& img, DecodeOptions opts) {
    auto all = detail::decodeAll(img, opts);
    if (!all) return base::fail(std::move(all).error());
    return detail::dropInside2D(*all);
}

}  // namespace barcodes
