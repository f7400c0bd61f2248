// decode_barcode's reading on every image of the public corpus, in one
// process: our DecodeImageBytesWith (image decoding and the whole ladder of
// reading passes) against zxing-cpp with the settings of `ZXingReader
// -noscale` (image decoding and one ReadBarcodes call over our ten
// symbologies). Each benchmark reads every image once per iteration; the
// counter median_ms is the median over the images of the best of 3 reads,
// `read` the images with at least one code.
//
// The images come from $BENCH_SAMPLES (default ../shared/bench/samples).
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "barcodes/barcodes.hpp"
#include "sample_images.hpp"

namespace {

using benchsamples::grey;

const std::vector<grey>& samples() {
    static const std::vector<grey> images = benchsamples::loadSamples("");
    return images;
}

int ours(const grey& g) {
    auto r = barcodes::DecodeImageBytesWith(g.bytes, barcodes::DecodeOptions{});
    return r ? static_cast<int>(r->codes.size()) : 0;
}

int zxing(const grey& g) {
    using F = ZXing::BarcodeFormat;
    grey decoded;
    decoded.name = g.name;
    const std::string ext = g.name.substr(g.name.rfind('.'));
    if (!benchsamples::load(ext, g.bytes, decoded)) return 0;
    ZXing::DecodeHints hints;
    hints.setFormats(F::QRCode | F::DataMatrix | F::Aztec | F::EAN13 | F::EAN8 | F::UPCA | F::Code128 |
                     F::Code39 | F::ITF | F::PDF417);
    hints.setTryDownscale(false);
    const ZXing::ImageView view(decoded.pixels.data(), decoded.width, decoded.height,
                                ZXing::ImageFormat::Lum);
    try {
        return static_cast<int>(ZXing::ReadBarcodes(view, hints).size());
    } catch (...) {
        return 0;
    }
}

void run(benchmark::State& state, const std::function<int(const grey&)>& read) {
    benchsamples::readAll(state, samples(), 3, read);
}

void BM_Decode_Ours(benchmark::State& state) {
    run(state, ours);
}
BENCHMARK(BM_Decode_Ours)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Decode_ZXingNoscale(benchmark::State& state) {
    run(state, zxing);
}
BENCHMARK(BM_Decode_ZXingNoscale)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
