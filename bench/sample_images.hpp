// Sample images of the public reading corpus for the reading benchmarks:
// the file bytes and the grey pixels, loaded once. The corpus folder is
// $BENCH_SAMPLES (or $PDF417_SAMPLES), default ../shared/bench/samples.
#pragma once

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <spng.h>
#include <webp/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace benchsamples {

// One sample: its path, its raw file bytes, and its pixels at one luminance byte each, row after
// row with no padding, so pixels.size() is width * height.
struct grey {
    std::string name;
    std::string bytes;  // the file
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

inline uint8_t luma(uint8_t r, uint8_t g, uint8_t b) {
    // The weights, about 0.299, 0.587 and 0.114 times 1024, add up to 1024, so >> 10 divides by
    // 1024 and + 512 rounds to nearest; white gives (261120 + 512) >> 10 = 255, so the result fits
    // a byte.
    return static_cast<uint8_t>((306 * r + 601 * g + 117 * b + 512) >> 10);
}

// rgba must hold 4 * w * h bytes; alpha is ignored, so the grey value depends on the colour
// channels alone.
inline bool fromRGBA(const uint8_t* rgba, int w, int h, grey& out) {
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = luma(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
    return true;
}

inline bool loadPNG(const std::string& data, grey& out) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, data.data(), data.size());
    spng_ihdr ihdr{};
    size_t size = 0;
    // Both the header and the RGBA8 buffer size must be read before decoding; ok carries any
    // failure forward, so the context is still freed on every path.
    bool ok = spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
    std::vector<uint8_t> rgba(size);
    // SPNG_DECODE_TRNS turns a tRNS chunk into alpha, which fromRGBA then drops.
    ok = ok && spng_decode_image(ctx, rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
    spng_ctx_free(ctx);
    return ok && fromRGBA(rgba.data(), static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), out);
}

inline bool loadWebP(const std::string& data, grey& out) {
    int w = 0, h = 0;
    uint8_t* rgba = WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &w, &h);
    // A null buffer means libwebp could not decode the data.
    if (!rgba) return false;
    fromRGBA(rgba, w, h, out);
    // The buffer belongs to libwebp and is released with its own free function.
    WebPFree(rgba);
    return true;
}

// Well-formed sample JPEGs only: libjpeg's default error handler exits.
inline bool loadJPEG(const std::string& data, grey& out) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    jpeg_read_header(&cinfo, TRUE);
    // Asking for greyscale output makes libjpeg convert colour images itself, one byte a pixel, so
    // rows go straight into pixels.
    cinfo.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&cinfo);
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Each scanline lands at its row offset; jpeg_read_scanlines moves output_scanline on.
        JSAMPROW row = out.pixels.data() + static_cast<size_t>(cinfo.output_scanline) * out.width;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The extension is compared exactly, with case, so a file ending in ".PNG" is rejected and
// skipped.
inline bool load(const std::string& ext, const std::string& data, grey& out) {
    if (ext == ".png") return loadPNG(data, out);
    if (ext == ".webp") return loadWebP(data, out);
    if (ext == ".jpg" || ext == ".jpeg") return loadJPEG(data, out);
    return false;
}

// Every image below the folders whose names start with `prefix` (all
// folders for an empty prefix), sorted by path.
inline std::vector<grey> loadSamples(const std::string& prefix) {
    // BENCH_SAMPLES is used first when both variables are set.
    const char* env = std::getenv("BENCH_SAMPLES");
    if (!env) env = std::getenv("PDF417_SAMPLES");
    const std::filesystem::path root = env ? env : "../shared/bench/samples";
    std::vector<grey> out;
    std::error_code ec;
    // With ec, a missing root yields no entries and so an empty list instead of throwing; the
    // inner iterator has no such guard.
    for (const auto& folder : std::filesystem::directory_iterator(root, ec)) {
        // rfind(prefix, 0) == 0 is a starts-with test, which an empty prefix always passes.
        if (!folder.is_directory() || folder.path().filename().string().rfind(prefix, 0) != 0) continue;
        for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
            std::ifstream in(file.path(), std::ios::binary);
            grey g;
            g.bytes.assign(std::istreambuf_iterator<char>(in), {});
            g.name = file.path().string();
            // Files no decoder accepts are dropped, so every entry has pixels.
            if (load(file.path().extension().string(), g.bytes, g)) out.push_back(std::move(g));
        }
    }
    // Sorting by path gives the same order on every run, whatever order the directory listing
    // uses.
    std::sort(out.begin(), out.end(), [](const grey& a, const grey& b) { return a.name < b.name; });
    return out;
}

// Reads every image once per benchmark iteration, then sets the counters
// images, read (images with at least one code) and median_ms (the median
// over the images of the best of `tries` reads).
inline void readAll(benchmark::State& state, const std::vector<grey>& images, int tries,
                    const std::function<int(const grey&)>& read) {
    // An empty set would leave no median to index, so the benchmark is skipped first.
    if (images.empty()) {
        state.SkipWithError("no sample images (set BENCH_SAMPLES)");
        return;
    }
    int found = 0;
    for (auto _ : state) {
        // Reset in each iteration, so read reports the images found in one pass rather than a
        // total over all iterations.
        found = 0;
        for (const grey& g : images) found += read(g) > 0 ? 1 : 0;
    }
    // A second pass after the benchmark loop, timed with steady_clock here rather than by the
    // framework.
    std::vector<double> best;
    for (const grey& g : images) {
        double ms = 1e300;
        for (int i = 0; i < tries; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(read(g));
            ms = std::min(
                ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        best.push_back(ms);
    }
    // nth_element puts the middle value in place without a full sort; for an even count it takes
    // the upper of the two middle values, for example index 2 of 4.
    std::nth_element(best.begin(), best.begin() + static_cast<long>(best.size() / 2), best.end());
    state.counters["images"] = static_cast<double>(images.size());
    state.counters["read"] = found;
    state.counters["median_ms"] = best[best.size() / 2];
}

}  // namespace benchsamples
