// One PDF417 reading pass on the pdf417 sample images: our reader (black
// matrix, detection in four turns, decoding) against zxing-cpp's PDF417
// reader with the settings of `ZXingReader -noscale -format PDF417`, on the
// same grey pixels. Each benchmark reads every image once per iteration; the
// counter median_ms is the median over the images of the best of 5 reads.
//
// The images come from $PDF417_SAMPLES (default ../shared/bench/samples).
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>
#include <spng.h>
#include <webp/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "pdf417decode/pdf417decode.hpp"

namespace {

namespace fs = std::filesystem;

struct grey {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

uint8_t luma(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint8_t>((306 * r + 601 * g + 117 * b + 512) >> 10);
}

bool fromRGBA(const std::vector<uint8_t>& rgba, int w, int h, grey& out) {
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = luma(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
    return true;
}

bool loadPNG(const std::string& data, grey& out) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, data.data(), data.size());
    spng_ihdr ihdr{};
    size_t size = 0;
    bool ok = spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
    std::vector<uint8_t> rgba(size);
    ok = ok && spng_decode_image(ctx, rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
    spng_ctx_free(ctx);
    return ok && fromRGBA(rgba, static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), out);
}

bool loadWebP(const std::string& data, grey& out) {
    int w = 0, h = 0;
    uint8_t* rgba = WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &w, &h);
    if (!rgba) return false;
    std::vector<uint8_t> pixels(rgba, rgba + static_cast<size_t>(w) * h * 4);
    WebPFree(rgba);
    return fromRGBA(pixels, w, h, out);
}

const std::vector<grey>& samples() {
    static const std::vector<grey> images = [] {
        const char* env = std::getenv("PDF417_SAMPLES");
        const fs::path root = env ? env : "../shared/bench/samples";
        std::vector<grey> out;
        std::error_code ec;
        for (const auto& folder : fs::directory_iterator(root, ec)) {
            if (folder.path().filename().string().rfind("pdf417-", 0) != 0) continue;
            for (const auto& file : fs::directory_iterator(folder.path())) {
                const std::string ext = file.path().extension().string();
                if (ext != ".png" && ext != ".webp") continue;
                std::ifstream in(file.path(), std::ios::binary);
                const std::string data{std::istreambuf_iterator<char>(in), {}};
                grey g;
                g.name = file.path().string();
                if (ext == ".png" ? loadPNG(data, g) : loadWebP(data, g)) out.push_back(std::move(g));
            }
        }
        std::sort(out.begin(), out.end(), [](const grey& a, const grey& b) { return a.name < b.name; });
        return out;
    }();
    return images;
}

int ourPass(const grey& g) {
    const pdf417decode::luminanceView view{g.pixels.data(), g.width, g.height, g.width};
    auto r = pdf417decode::Reader{}.DecodeMultiple(view);
    return r ? static_cast<int>(r->size()) : 0;
}

int zxingPass(const grey& g) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::PDF417);
    hints.setTryDownscale(false);
    const ZXing::ImageView view(g.pixels.data(), g.width, g.height, ZXing::ImageFormat::Lum);
    try {
        return static_cast<int>(ZXing::ReadBarcodes(view, hints).size());
    } catch (...) {
        return 0;
    }
}

void runPass(benchmark::State& state, const std::function<int(const grey&)>& pass) {
    const auto& images = samples();
    if (images.empty()) {
        state.SkipWithError("no pdf417 sample images (set PDF417_SAMPLES)");
        return;
    }
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const grey& g : images) found += pass(g) > 0 ? 1 : 0;
    }
    std::vector<double> best;
    for (const grey& g : images) {
        double ms = 1e300;
        for (int i = 0; i < 5; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(pass(g));
            ms = std::min(
                ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        best.push_back(ms);
    }
    std::nth_element(best.begin(), best.begin() + static_cast<long>(best.size() / 2), best.end());
    state.counters["images"] = static_cast<double>(images.size());
    state.counters["read"] = found;
    state.counters["median_ms"] = best[best.size() / 2];
}

void BM_PDF417Pass_Ours(benchmark::State& state) {
    runPass(state, ourPass);
}
BENCHMARK(BM_PDF417Pass_Ours)->Unit(benchmark::kMillisecond);

void BM_PDF417Pass_ZXing(benchmark::State& state) {
    runPass(state, zxingPass);
}
BENCHMARK(BM_PDF417Pass_ZXing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
