// PDF417 for a 300-byte shipping label: our encoder alone, our encoder plus
// PNG at the default 600x200 size, and libzint encoding and rasterising the
// same text with its bitmap written as PNG by libspng in memory.
#include <benchmark/benchmark.h>
#include <zint.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "barcodes/barcodes.hpp"
#include "pdf417/pdf417.hpp"
#include "zint_png.hpp"

namespace {

// Doubles the text with t += t until it has at least 300 bytes, then cuts it to exactly 300, so
// the loop stays short whatever the starting length.
std::string shippingLabel() {
    std::string t =
        "SHIP TO: Jane Doe, ACME Logistics GmbH, Hauptstrasse 117, 10115 Berlin, DE; "
        "FROM: Warehouse 7, 1200 Industrial Pkwy, Columbus OH 43219, US; "
        "TRACKING 1Z999AA10123456784; PO 4500012345; WEIGHT 12.40 KG; DIM 60x40x35 CM; "
        "SERVICE EXPRESS SAVER; REF INV-2024-000815; PIECES 1/3; HANDLE WITH CARE. ";
    while (t.size() < 300) t += t;
    t.resize(300);
    return t;
}

// Built once at static initialisation, so making the label costs nothing inside the timed loops.
const std::string kLabel = shippingLabel();

void BM_PDF417_EncodeWithColor_300B(benchmark::State& state) {
    // The level Generate picks for 300 bytes.
    for (auto _ : state) {
        // Times the symbol encoding alone: no image is drawn and no PNG is written.
        auto symbol = pdf417::EncodeWithColor(kLabel, 4);
        if (!symbol) {
            state.SkipWithError(symbol.error().message.c_str());
            // Leaves the loop at once so the error is not reported again on every iteration.
            break;
        }
        benchmark::DoNotOptimize(symbol);
    }
}
BENCHMARK(BM_PDF417_EncodeWithColor_300B);

void BM_PDF417_GeneratePNG_300B_600x200(benchmark::State& state) {
    const barcodes::BarcodeOptions opts = barcodes::DefaultOptions("pdf417");
    // Holds the size of the last PNG; it is reported as png_bytes after the loop and stays 0 if
    // the first call fails.
    size_t bytes = 0;
    for (auto _ : state) {
        auto png = barcodes::GeneratePNG("pdf417", kLabel, opts);
        if (!png) {
            state.SkipWithError(png.error().message.c_str());
            break;
        }
        bytes = png->size();
        benchmark::DoNotOptimize(png);
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PDF417_GeneratePNG_300B_600x200);

// One loop for the three zint variants: withPNG false times encode and bitmap only, true adds the
// PNG written by bitmapToPNG, either at libspng's defaults or, with ourSettings, at the filter and
// deflate strategy GeneratePNG uses.
void runZint(benchmark::State& state, bool withPNG, bool ourSettings) {
    size_t bytes = 0;
    int w = 0;
    int h = 0;
    for (auto _ : state) {
        zint_symbol* sym = ZBarcode_Create();
        sym->symbology = BARCODE_PDF417;
        sym->input_mode = DATA_MODE;
        sym->option_1 = 4;  // the same security level as ours
        sym->scale = 1.5f;  // about 600 px wide, near our 600 x 200 image
        const auto* in = reinterpret_cast<const unsigned char*>(kLabel.data());
        if (ZBarcode_Encode_and_Buffer(sym, in, static_cast<int>(kLabel.size()), 0) >= ZINT_ERROR) {
            state.SkipWithError(sym->errtxt);
            // The symbol is deleted before the break, because the ZBarcode_Delete at the end of
            // the loop body is skipped.
            ZBarcode_Delete(sym);
            break;
        }
        // Read while the symbol is still alive; they are reported as counters so zint's image size
        // can be set against our 600 x 200.
        w = sym->bitmap_width;
        h = sym->bitmap_height;
        if (withPNG) {
            // The bitmap holds 3 bytes a pixel, which bitmapToPNG reads as w * h * 3 bytes of
            // 8-bit RGB.
            std::string png = bench::bitmapToPNG(sym->bitmap, w, h, ourSettings);
            bytes = png.size();
            benchmark::DoNotOptimize(png);
        }
        ZBarcode_Delete(sym);
    }
    // These are the values from the last iteration, and stay 0 if the first encode failed.
    state.counters["png_bytes"] = static_cast<double>(bytes);
    state.counters["width"] = w;
    state.counters["height"] = h;
}

void BM_ZintPDF417_EncodeAndBuffer_300B(benchmark::State& s) {
    runZint(s, false, false);
}
void BM_ZintPDF417_PNG_300B(benchmark::State& s) {
    runZint(s, true, false);
}
void BM_ZintPDF417_PNG_300B_OurPNGSettings(benchmark::State& s) {
    runZint(s, true, true);
}
BENCHMARK(BM_ZintPDF417_EncodeAndBuffer_300B);
BENCHMARK(BM_ZintPDF417_PNG_300B);
BENCHMARK(BM_ZintPDF417_PNG_300B_OurPNGSettings);

}  // namespace

BENCHMARK_MAIN();
