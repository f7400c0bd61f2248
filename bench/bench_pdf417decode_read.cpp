// One PDF417 reading pass on the pdf417 sample images: our reader (black
// matrix, detection in four turns, decoding) against zxing-cpp's PDF417
// reader with the settings of `ZXingReader -noscale -format PDF417`, on the
// same grey pixels. Each benchmark reads every image once per iteration; the
// counter median_ms is the median over the images of the best of 5 reads.
//
// The images come from $PDF417_SAMPLES (default ../shared/bench/samples).
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "pdf417decode/pdf417decode.hpp"
#include "sample_images.hpp"

namespace {

using benchsamples::grey;

const std::vector<grey>& samples() {
    static const std::vector<grey> images = benchsamples::loadSamples("pdf417-");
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
