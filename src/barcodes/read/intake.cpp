// Image intake: size limits, format sniffing, header-only dimensions and the
// PNG, JPEG, GIF and WebP decoders.
#include <gif_lib.h>
#include <spng.h>
#include <webp/decode.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "barcodes/read/detail.hpp"

namespace barcodes {
namespace {

// Input longer than this many bytes is refused before any header is parsed; the error reports the
// size in whole megabytes, the byte count divided by 1024 * 1024 and rounded down.
constexpr std::size_t kMaxBytes = 20u * 1024 * 1024;
// Limit on width times height as read from the header, checked before any pixel buffer is
// allocated: 8000x6000 = 48,000,000 is refused, while 6000x6000 = 36,000,000 passes.
constexpr std::uint64_t kMaxPixels = 40000000;

// None stands for bytes that no signature matches; loadPicture then fails with the
// unsupported-format error.
enum class Format { None, PNG, JPEG, GIF, WebP };

// Only used to build the message after a decoder has failed, so fmt is one of the four real
// formats there.
const char* formatName(Format f) {
    switch (f) {
        case Format::PNG:
            return "png";
        case Format::JPEG:
            return "jpeg";
        case Format::GIF:
            return "gif";
        case Format::WebP:
            return "webp";
        default:
            return "";
    }
}

// Only the leading bytes decide the format; the rest is checked later by the header and decode
// steps, so a right signature over a broken body fails there.
Format sniff(const std::string& d) {
    // True when d has at least n bytes and each of the first n equals magic, where a '?' in magic
    // matches any byte; the length is given so the comparison stops at n.
    auto starts = [&](const char* magic, size_t n) {
        if (d.size() < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (magic[i] != '?' && d[i] != magic[i]) return false;
        return true;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return Format::PNG;
    if (starts("\xff\xd8", 2)) return Format::JPEG;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return Format::GIF;
    // The four wildcards skip the RIFF chunk size, which differs from file to file.
    if (starts("RIFF????WEBPVP8", 15)) return Format::WebP;
    return Format::None;
}

// Dimensions read from a header alone, so the pixel limit is checked before any decoding.
struct Size {
    int w = 0, h = 0;
};

using DecodeResult = base::Result<Picture>;

// ---- PNG

struct SpngCtx {
    // The context is freed with the wrapper, so each early return in pngHeader and pngDecode
    // releases it; creation may give null, which both callers check.
    spng_ctx* ctx = spng_ctx_new(0);
    ~SpngCtx() { spng_ctx_free(ctx); }
};

base::Result<Size> pngHeader(const std::string& d) {
    SpngCtx c;
    // Only the header chunk is read here; no pixel data is decoded.
    if (!c.ctx || spng_set_png_buffer(c.ctx, d.data(), d.size()) != 0) return base::fail("bad png");
    spng_ihdr ihdr{};
    if (int e = spng_get_ihdr(c.ctx, &ihdr)) return base::fail(spng_strerror(e));
    return Size{static_cast<int>(ihdr.width), static_cast<int>(ihdr.height)};
}

DecodeResult pngDecode(const std::string& d) {
    SpngCtx c;
    if (!c.ctx) return base::fail("out of memory");
    // With SPNG_CRC_USE for both critical and ancillary chunks, checksum mismatches do not stop
    // decoding.
    spng_set_crc_action(c.ctx, SPNG_CRC_USE, SPNG_CRC_USE);
    if (int e = spng_set_png_buffer(c.ctx, d.data(), d.size())) return base::fail(spng_strerror(e));
    spng_ihdr ihdr{};
    if (int e = spng_get_ihdr(c.ctx, &ihdr)) return base::fail(spng_strerror(e));
    spng_trns trns{};
    // A transparency chunk sends even a gray PNG down the RGBA path, so its transparency reaches
    // the RGBA gray conversion.
    const bool hasTrns = spng_get_trns(c.ctx, &trns) == 0;
    // Gray of at most 8 bits without transparency decodes straight to one byte a pixel; 16-bit
    // gray, palettes and colour go through RGBA8.
    const bool gray = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE && ihdr.bit_depth <= 8 && !hasTrns;
    const int fmt = gray ? SPNG_FMT_G8 : SPNG_FMT_RGBA8;
    size_t len = 0;
    // len is the decoded size of the whole image in fmt; the row path below divides it by the
    // height to get one row.
    if (int e = spng_decoded_image_size(c.ctx, fmt, &len)) return base::fail(spng_strerror(e));
    Picture p;
    p.width = static_cast<int>(ihdr.width);
    p.height = static_cast<int>(ihdr.height);
    // Gray images and interlaced colour images are decoded whole in one call; interlaced colour
    // stays RGBA here and loadPicture makes it gray afterwards.
    if (gray || ihdr.interlace_method != SPNG_INTERLACE_NONE) {
        p.kind = gray ? Picture::Kind::Gray : Picture::Kind::RGBA;
        p.stride = p.width * (gray ? 1 : 4);
        p.pix.resize(len);
        if (int e = spng_decode_image(c.ctx, p.pix.data(), len, fmt, gray ? 0 : SPNG_DECODE_TRNS))
            return base::fail(spng_strerror(e));
        return p;
    }
    // Colour rows are made gray as they are decoded, so the four bytes a
    // pixel never exist for the whole image.
    if (int e = spng_decode_image(c.ctx, nullptr, 0, fmt, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE))
        return base::fail(spng_strerror(e));
    p.kind = Picture::Kind::Gray;
    p.stride = p.width;
    p.pix.resize(static_cast<size_t>(p.width) * p.height);
    // One RGBA row of len / height bytes: for 100x50, len is 20000 and the row 400 bytes, four per
    // pixel.
    std::vector<uint8_t> row(len / static_cast<size_t>(p.height));
    for (int y = 0; y < p.height; ++y) {
        // SPNG_EOI after the last row is not an error; any other nonzero code fails the whole
        // decode.
        if (int e = spng_decode_row(c.ctx, row.data(), row.size()); e != 0 && e != SPNG_EOI)
            return base::fail(spng_strerror(e));
        // Each row is converted into its place in the gray buffer at once, so only one RGBA row
        // exists at a time.
        detail::grayRowRGBA(row.data(), p.width, &p.pix[static_cast<size_t>(y) * p.stride]);
    }
    return p;
}

// ---- JPEG

struct JpegErr {
    // Must stay the first member: jpegErrorExit casts cinfo->err, which points at mgr, back to the
    // whole JpegErr.
    jpeg_error_mgr mgr;
    // Landing point set by setjmp in jpegReadHeader and jpegReadPixels; jpegErrorExit jumps here.
    std::jmp_buf jump;
    // Filled by format_message before the jump; the callers return it as the failure text.
    char message[JMSG_LENGTH_MAX] = {};
};

// Replaces libjpeg's default exit, which ends the process: the message is saved and control jumps
// back to the helper that called setjmp, which returns false.
void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErr*>(cinfo->err);
    cinfo->err->format_message(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (a truncated file, corrupt data) end decoding as failures;
// trace messages are ignored. Nothing is printed.
void jpegEmit(j_common_ptr cinfo, int level) {
    // Negative levels are warnings and fail like errors; zero and above are trace messages and are
    // dropped.
    if (level >= 0) return;
    jpegErrorExit(cinfo);
}

// Keeps libjpeg from printing anything.
void jpegOutput(j_common_ptr) {}

struct Jpeg {
    jpeg_decompress_struct cinfo{};
    JpegErr err;
    // The error manager is installed before jpeg_create_decompress, since creation itself may
    // report errors through it.
    Jpeg() {
        cinfo.err = jpeg_std_error(&err.mgr);
        err.mgr.error_exit = jpegErrorExit;
        err.mgr.emit_message = jpegEmit;
        err.mgr.output_message = jpegOutput;
        jpeg_create_decompress(&cinfo);
    }
    // Also releases what a decode abandoned after a jump holds.
    ~Jpeg() { jpeg_destroy_decompress(&cinfo); }
};

// setjmp cannot live in a function with objects that need destructors
// between the jump and the landing (a jump would skip them and leak what
// they own); these helpers keep the bodies plain and take their buffers from
// the caller.
bool jpegReadHeader(Jpeg& j, const std::string& d) {
    // A nonzero return means jpegErrorExit jumped back and err.message holds the reason;
    // jpeg_mem_src reads from d's buffer, so d must stay alive until decoding ends.
    if (setjmp(j.err.jump)) return false;
    jpeg_mem_src(&j.cinfo, reinterpret_cast<const unsigned char*>(d.data()),
                 static_cast<unsigned long>(d.size()));
    // TRUE makes a stream with tables but no image an error.
    jpeg_read_header(&j.cinfo, TRUE);
    return true;
}

// p must already have its kind, stride and a pixel buffer of stride * height bytes, and
// out_color_space must be chosen; row comes from the caller so no object with a destructor is
// created after setjmp.
bool jpegReadPixels(Jpeg& j, Picture& p, std::vector<unsigned char>& row) {
    if (setjmp(j.err.jump)) return false;
    jpeg_start_decompress(&j.cinfo);
    // One component for gray or luma output, three for RGB, four for CMYK.
    const int comps = j.cinfo.output_components;
    row.resize(static_cast<size_t>(j.cinfo.output_width) * comps);
    while (j.cinfo.output_scanline < j.cinfo.output_height) {
        const int y = static_cast<int>(j.cinfo.output_scanline);
        JSAMPROW rows[1];
        unsigned char* dst = &p.pix[static_cast<size_t>(y) * p.stride];
        // One-component output is read straight into the picture row; the others go through row
        // and are expanded to four bytes a pixel.
        rows[0] = comps == 1 ? dst : row.data();
        if (jpeg_read_scanlines(&j.cinfo, rows, 1) != 1) {
            std::strcpy(j.err.message, "no scanline read");
            return false;
        }
        if (comps == 1) continue;
        for (int x = 0; x < p.width; ++x) {
            const unsigned char* s = &row[static_cast<size_t>(x) * comps];
            unsigned char* o = dst + 4 * x;
            if (comps == 3) {
                o[0] = s[0], o[1] = s[1], o[2] = s[2];
            } else {
                // CMYK; Adobe files store the inks inverted.
                int c = s[0], m = s[1], yy = s[2], k = s[3];
                // Without the marker each value is taken as an ink amount and complemented; then
                // every channel is scaled by the key: ink c = 0 with k = 128 gives c = 255, k =
                // 127 and red 255 * 127 / 255 = 127.
                if (!j.cinfo.saw_Adobe_marker) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
                // Integer division truncates; the largest product, 255 * 255, fits an int and
                // yields 255.
                o[0] = static_cast<unsigned char>(c * k / 255);
                o[1] = static_cast<unsigned char>(m * k / 255);
                o[2] = static_cast<unsigned char>(yy * k / 255);
            }
            o[3] = 255;
        }
    }
    // Finishing can also report an error, which jumps back and returns false.
    jpeg_finish_decompress(&j.cinfo);
    return true;
}

base::Result<Size> jpegHeader(const std::string& d) {
    Jpeg j;
    // Only the header is read; decompression is never started.
    if (!jpegReadHeader(j, d)) return base::fail(std::string(j.err.message));
    return Size{static_cast<int>(j.cinfo.image_width), static_cast<int>(j.cinfo.image_height)};
}

DecodeResult jpegDecode(const std::string& d) {
    Jpeg j;
    if (!jpegReadHeader(j, d)) return base::fail(std::string(j.err.message));
    Picture p;
    p.width = static_cast<int>(j.cinfo.image_width);
    p.height = static_cast<int>(j.cinfo.image_height);
    // The output colour space follows the file's: gray or luma give one byte a pixel, the rest
    // RGBA.
    switch (j.cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            p.kind = Picture::Kind::Gray;
            j.cinfo.out_color_space = JCS_GRAYSCALE;
            break;
        case JCS_YCbCr:
            // The luma plane is all the reader needs.
            p.kind = Picture::Kind::Luma;
            // Asking for grayscale output from YCbCr makes libjpeg deliver only the Y plane.
            j.cinfo.out_color_space = JCS_GRAYSCALE;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            p.kind = Picture::Kind::RGBA;
            // libjpeg turns YCCK into CMYK, so both reach the CMYK branch of jpegReadPixels.
            j.cinfo.out_color_space = JCS_CMYK;
            break;
        default:
            p.kind = Picture::Kind::RGBA;
            // Any other colour space is asked for as three-component RGB.
            j.cinfo.out_color_space = JCS_RGB;
            break;
    }
    p.stride = p.kind == Picture::Kind::RGBA ? 4 * p.width : p.width;
    p.pix.resize(static_cast<size_t>(p.stride) * p.height);
    std::vector<unsigned char> row;
    if (!jpegReadPixels(j, p, row)) return base::fail(std::string(j.err.message));
    return p;
}

// ---- GIF

struct GifMem {
    // Points at the caller's string, so it must outlive the Gif that holds this.
    const std::string* d;
    size_t pos = 0;
};

int gifRead(GifFileType* g, GifByteType* buf, int n) {
    auto* m = static_cast<GifMem*>(g->UserData);
    // Copies at most the bytes left, so at the end of the data the count returned is shorter than
    // asked.
    const size_t k = std::min(static_cast<size_t>(n), m->d->size() - m->pos);
    std::memcpy(buf, m->d->data() + m->pos, k);
    m->pos += k;
    return static_cast<int>(k);
}

struct Gif {
    GifMem mem;
    GifFileType* g = nullptr;
    int err = 0;
    // DGifOpen reads the screen descriptor at once; on failure g stays null and err holds the
    // code.
    explicit Gif(const std::string& d) : mem{&d} { g = DGifOpen(&mem, gifRead, &err); }
    ~Gif() {
        int e = 0;
        if (g) DGifCloseFile(g, &e);
    }
    std::string message() const {
        // The error code comes from the open file when there is one, otherwise from the open call.
        const char* s = GifErrorString(g ? g->Error : err);
        return s ? s : "gif error";
    }
};

base::Result<Size> gifHeader(const std::string& d) {
    Gif gif(d);
    if (!gif.g) return base::fail(gif.message());
    // The logical screen size, not the first frame's; the pixel limit is checked against it.
    return Size{gif.g->SWidth, gif.g->SHeight};
}

// The first frame, with its own bounds inside the logical screen.
DecodeResult gifDecode(const std::string& d) {
    Gif gif(d);
    if (!gif.g) return base::fail(gif.message());
    GifFileType* g = gif.g;
    // -1 means no transparent index; the last graphics control block before the image sets it.
    int transparent = -1;
    for (;;) {
        GifRecordType rec;
        if (DGifGetRecordType(g, &rec) == GIF_ERROR) return base::fail(gif.message());
        if (rec == TERMINATE_RECORD_TYPE) return base::fail("no image in the file");
        if (rec == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(g, &code, &ext) == GIF_ERROR) return base::fail(gif.message());
            // ext[0] is the block's length; a graphics control block carries at least four bytes.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb{};
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            // The remaining sub-blocks must be read to reach the next record; ext becomes null
            // after the last.
            while (ext) {
                if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) return base::fail(gif.message());
            }
            continue;
        }
        // Other record types are skipped.
        if (rec != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(g) == GIF_ERROR) return base::fail(gif.message());
        const GifImageDesc& desc = g->Image;
        if (desc.Left < 0 || desc.Top < 0 || desc.Width <= 0 || desc.Height <= 0 ||
            desc.Left + desc.Width > g->SWidth || desc.Top + desc.Height > g->SHeight)
            return base::fail("frame bounds larger than image bounds");
        // A frame's own colour table takes precedence over the global one.
        const ColorMapObject* cmap = desc.ColorMap ? desc.ColorMap : g->SColorMap;
        if (!cmap) return base::fail("no color table");
        std::vector<GifPixelType> idx(static_cast<size_t>(desc.Width) * desc.Height);
        std::vector<int> rows;
        // Interlaced frames deliver rows in four passes, starting at 0, 4, 2, 1 with steps 8, 8,
        // 4, 2; a height of 10 reads rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9, each stored at its place.
        if (desc.Interlace) {
            const int offs[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = offs[pass]; y < desc.Height; y += steps[pass]) rows.push_back(y);
        } else {
            for (int y = 0; y < desc.Height; ++y) rows.push_back(y);
        }
        for (int y : rows)
            if (DGifGetLine(g, &idx[static_cast<size_t>(y) * desc.Width], desc.Width) == GIF_ERROR)
                return base::fail(gif.message());
        Picture p;
        p.kind = Picture::Kind::RGBA;
        // The origin is the frame's position in the logical screen.
        p.minX = desc.Left;
        p.minY = desc.Top;
        p.width = desc.Width;
        p.height = desc.Height;
        p.stride = 4 * p.width;
        p.pix.resize(static_cast<size_t>(p.stride) * p.height);
        for (size_t i = 0; i < idx.size(); ++i) {
            unsigned char* o = &p.pix[4 * i];
            const int c = idx[i];
            // The transparent index is tested before the table range and becomes fully transparent
            // black.
            if (c == transparent) {
                o[0] = o[1] = o[2] = o[3] = 0;
            } else if (c < cmap->ColorCount) {
                o[0] = cmap->Colors[c].Red, o[1] = cmap->Colors[c].Green, o[2] = cmap->Colors[c].Blue,
                o[3] = 255;
            } else {
                // One index beyond the colour table fails the whole decode.
                return base::fail("color index out of range");
            }
        }
        // Only the first image record is decoded; later frames are never read.
        return p;
    }
}

// ---- WebP

base::Result<Size> webpHeader(const std::string& d) {
    int w = 0, h = 0;
    // Reads only the header; no pixels are decoded.
    if (!WebPGetInfo(reinterpret_cast<const uint8_t*>(d.data()), d.size(), &w, &h))
        return base::fail("invalid header");
    return Size{w, h};
}

DecodeResult webpDecode(const std::string& d) {
    const auto* data = reinterpret_cast<const uint8_t*>(d.data());
    WebPBitstreamFeatures f{};
    // Gives the size and whether the image has alpha, which chooses the path below.
    if (WebPGetFeatures(data, d.size(), &f) != VP8_STATUS_OK) return base::fail("invalid format");
    Picture p;
    p.width = f.width;
    p.height = f.height;
    // Always through RGB: the luma plane of lossy WebP is limited-range
    // (16..235), and its lower contrast costs 1-D readings. Without alpha,
    // three bytes a pixel, made gray at once.
    if (!f.has_alpha) {
        const int rgbStride = 3 * p.width;
        std::vector<uint8_t> rgb(static_cast<size_t>(rgbStride) * p.height);
        // Buffer size and stride are passed, so libwebp refuses output that would not fit; it
        // returns null on failure.
        if (!WebPDecodeRGBInto(data, d.size(), rgb.data(), rgb.size(), rgbStride))
            return base::fail("invalid or truncated data");
        p.kind = Picture::Kind::Gray;
        p.stride = p.width;
        p.pix.resize(static_cast<size_t>(p.width) * p.height);
        for (int y = 0; y < p.height; ++y)
            detail::grayRowRGB(&rgb[static_cast<size_t>(y) * rgbStride], p.width,
                               &p.pix[static_cast<size_t>(y) * p.stride]);
        return p;
    }
    // With alpha the pixels stay RGBA, not premultiplied, as the gray conversion expects.
    p.kind = Picture::Kind::RGBA;
    p.stride = 4 * p.width;
    p.pix.resize(static_cast<size_t>(p.stride) * p.height);
    if (!WebPDecodeRGBAInto(data, d.size(), p.pix.data(), p.pix.size(), p.stride))
        return base::fail("invalid or truncated data");
    return p;
}

InputError unsupportedFormat() {
    return {"image_format",
            {},
            "unsupported image format \u2014 use PNG, JPEG, GIF or WebP (HEIC from iPhones: export as JPEG "
            "first)"};
}

}  // namespace

namespace detail {

// The checks run in this order so that no pixel buffer is allocated before both the byte limit and
// the header's pixel limit have passed.
base::Result<Picture, InputError> loadPicture(const std::string& data) {
    if (data.size() > kMaxBytes) {
        const std::string mb = std::to_string(data.size() / (1024 * 1024));
        return base::fail(InputError{"image_too_large",
                                     {{"size_mb", mb}, {"max_mb", "20"}},
                                     "image is " + mb + " MB, at most 20 MB are accepted"});
    }
    const Format fmt = sniff(data);
    base::Result<Size> size = base::fail("unknown format");
    switch (fmt) {
        case Format::PNG:
            size = pngHeader(data);
            break;
        case Format::JPEG:
            size = jpegHeader(data);
            break;
        case Format::GIF:
            size = gifHeader(data);
            break;
        case Format::WebP:
            size = webpHeader(data);
            break;
        case Format::None:
            break;
    }
    // Any header failure, including bytes of no known format, is reported as an unsupported
    // format, without the header's own message.
    if (!size) return base::fail(unsupportedFormat());
    // The product is taken in 64 bits: 65535 x 65535 would overflow a 32-bit int.
    if (static_cast<std::uint64_t>(size->w) * static_cast<std::uint64_t>(size->h) > kMaxPixels) {
        const std::string w = std::to_string(size->w), h = std::to_string(size->h);
        return base::fail(InputError{
            "image_too_large",
            {{"width", w}, {"height", h}, {"max_mp", "40"}},
            "image is " + w + "x" + h + " pixels, at most 40 megapixels are accepted \u2014 scale it down"});
    }
    DecodeResult pic = base::fail("unknown format");
    switch (fmt) {
        case Format::PNG:
            pic = pngDecode(data);
            break;
        case Format::JPEG:
            pic = jpegDecode(data);
            break;
        case Format::GIF:
            pic = gifDecode(data);
            break;
        case Format::WebP:
            pic = webpDecode(data);
            break;
        case Format::None:
            break;
    }
    // Decoder failures carry the format name and the decoder's own message.
    if (!pic)
        return base::fail(
            InputError{"image_format",
                       {},
                       std::string("cannot decode ") + formatName(fmt) + " image: " + pic.error().message});
    // Only RGBA results are converted; Gray and Luma pictures pass through unchanged.
    if (pic->kind == Picture::Kind::RGBA) {
        // Made grey at once, by the conversion the reading ladder starts
        // with, so that the four-bytes-a-pixel buffer is not kept through
        // every reading pass (its memory serves the passes instead).
        detail::GrayImage g = detail::toGray(*pic);
        // The new picture takes the size and moves the gray pixel buffer in, so the gray pixels
        // are not copied again.
        Picture gray;
        gray.width = g.width;
        gray.height = g.height;
        gray.stride = g.stride;
        gray.pix = std::move(g.pix);
        *pic = std::move(gray);
    }
    return std::move(*pic);
}

}  // namespace detail

base::Result<Decoding, InputError> DecodeImageBytesWith(const std::string& data, DecodeOptions opts) {
    auto pic = detail::loadPicture(data);
    if (!pic) return base::fail(std::move(pic).error());
    // The dimensions reported are the decoded picture's, which for a GIF are the first frame's,
    // not the logical screen's.
    const Point dims{pic->width, pic->height};
    auto codes = DecodeWith(*pic, opts);
    if (!codes) return base::fail(std::move(codes).error());
    return Decoding{std::move(*codes), dims};
}

}  // namespace barcodes
