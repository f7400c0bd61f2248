// One PDF417 reading pass on the pdf417 sample images: our reader (black
// matrix, detection in four turns, decoding) against zxing-cpp's PDF417
// reader with the settings of `ZXingReader -noscale -format PDF417`, on the
// same grey pixels. Each benchmark reads every image once per iteration; the
// counter median_ms is the median over the images of the best of 5 reads.
//
// The images come from $PDF417_SAMPLES (default ../shared/bench/samples).
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>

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
    benchsamples::readAll(state, samples(), 5, pass);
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
