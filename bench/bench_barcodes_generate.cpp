// Generation speed: our GenerateSVG against libzint encoding the same data
// into its vector and raster buffers.
#include <benchmark/benchmark.h>
#include <zint.h>

#include <cstring>
#include <string>

#include "barcodes/barcodes.hpp"

namespace {

// The same 60-character URL that bench_barcodes_png.cpp encodes, so QR timings for SVG here and
// PNG there are on equal data.
const std::string kURL = "https://shop.example.com/products/item?id=12345&ref=campaign";  // 60 characters
// All 13 digits go to our Generate; the zint runs below pass only the first 12.
const std::string kEAN = "4006381333931";

void BM_GenerateSVG_QR_URL(benchmark::State& state) {
    // Options are built once outside the timed loop, so each iteration times GenerateSVG alone,
    // with the defaults for the same type string it is given.
    const barcodes::BarcodeOptions opts = barcodes::DefaultOptions("qr");
    for (auto _ : state) {
        auto svg = barcodes::GenerateSVG("qr", kURL, opts);
        // A failed generation marks the benchmark as errored with the library's message, so an
        // error path is never reported as a timing.
        if (!svg) state.SkipWithError(svg.error().message.c_str());
        // Keeps the result observable so the call cannot be optimised away.
        benchmark::DoNotOptimize(svg);
    }
}
BENCHMARK(BM_GenerateSVG_QR_URL);

void BM_GenerateSVG_EAN13(benchmark::State& state) {
    const barcodes::BarcodeOptions opts = barcodes::DefaultOptions("ean13");
    for (auto _ : state) {
        auto svg = barcodes::GenerateSVG("ean13", kEAN, opts);
        if (!svg) state.SkipWithError(svg.error().message.c_str());
        benchmark::DoNotOptimize(svg);
    }
}
BENCHMARK(BM_GenerateSVG_EAN13);

void BM_GenerateSVG_QR_Caption(benchmark::State& state) {
    barcodes::BarcodeOptions opts = barcodes::DefaultOptions("qr");
    // The only change from BM_GenerateSVG_QR_URL; the gap between the two timings is the cost of
    // the caption.
    opts.ShowText = true;
    for (auto _ : state) {
        auto svg = barcodes::GenerateSVG("qr", kURL, opts);
        if (!svg) state.SkipWithError(svg.error().message.c_str());
        benchmark::DoNotOptimize(svg);
    }
}
BENCHMARK(BM_GenerateSVG_QR_Caption);

// The image alone, without the SVG text.
void BM_Generate_QR_URL(benchmark::State& state) {
    const barcodes::BarcodeOptions opts = barcodes::DefaultOptions("qr");
    // Generate alone, without building the SVG text, so the difference from BM_GenerateSVG_QR_URL
    // is the cost of that text.
    for (auto _ : state) benchmark::DoNotOptimize(barcodes::Generate("qr", kURL, opts));
}
BENCHMARK(BM_Generate_QR_URL);

void BM_Generate_EAN13(benchmark::State& state) {
    const barcodes::BarcodeOptions opts = barcodes::DefaultOptions("ean13");
    for (auto _ : state) benchmark::DoNotOptimize(barcodes::Generate("ean13", kEAN, opts));
}
BENCHMARK(BM_Generate_EAN13);

// zint: vector = encode plus its vector model (the basis of its SVG output);
// raster = encode plus its bitmap.
void zintRun(benchmark::State& state, int symbology, int option1, const std::string& data, bool vector) {
    for (auto _ : state) {
        // A new symbol is created and deleted in every iteration, so zint's set-up and teardown
        // are part of each timing.
        zint_symbol* sym = ZBarcode_Create();
        sym->symbology = symbology;
        // DATA_MODE takes the bytes as given, and show_hrt = 0 drops zint's human-readable text,
        // matching our runs without a caption.
        sym->input_mode = DATA_MODE;
        sym->show_hrt = 0;
        // A zero option1 leaves option_1 at zint's default; the EAN-13 runs pass 0.
        if (option1 > 0) sym->option_1 = option1;
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
        const int len = static_cast<int>(data.size());
        const int rc = vector ? ZBarcode_Encode_and_Buffer_Vector(sym, bytes, len, 0)
                              : ZBarcode_Encode_and_Buffer(sym, bytes, len, 0);
        // zint codes below ZINT_ERROR are warnings and still count as a successful encode; only
        // codes from ZINT_ERROR up skip the benchmark.
        if (rc >= ZINT_ERROR) state.SkipWithError(sym->errtxt);
        // Both buffers are touched, since which one holds the output depends on which call ran.
        benchmark::DoNotOptimize(sym->bitmap);
        benchmark::DoNotOptimize(sym->vector);
        ZBarcode_Delete(sym);
    }
}

void BM_Zint_QR_URL_Vector(benchmark::State& s) {
    zintRun(s, BARCODE_QRCODE, 2, kURL, true);
}
void BM_Zint_QR_URL_Raster(benchmark::State& s) {
    zintRun(s, BARCODE_QRCODE, 2, kURL, false);
}
void BM_Zint_EAN13_Vector(benchmark::State& s) {
    // The 13th digit of an EAN-13 is its check digit, so zint gets the 12 digits before it and
    // works the check digit out itself.
    zintRun(s, BARCODE_EANX, 0, kEAN.substr(0, 12), true);
}
void BM_Zint_EAN13_Raster(benchmark::State& s) {
    zintRun(s, BARCODE_EANX, 0, kEAN.substr(0, 12), false);
}
BENCHMARK(BM_Zint_QR_URL_Vector);
BENCHMARK(BM_Zint_QR_URL_Raster);
BENCHMARK(BM_Zint_EAN13_Vector);
BENCHMARK(BM_Zint_EAN13_Raster);

}  // namespace

BENCHMARK_MAIN();
