// PNG output against libzint producing a PNG of the same symbol in memory,
// and the cost of the capacity search on 20,000 characters of text.
#include <benchmark/benchmark.h>
#include <zint.h>
#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "barcodes/barcodes.hpp"
#include "barcodes/encode.hpp"
#include "zint_png.hpp"

namespace {

// The same data as the generation benchmarks, so PNG and SVG timings can be compared.
const std::string kURL = "https://shop.example.com/products/item?id=12345&ref=campaign";  // 60 characters
const std::string kEAN = "4006381333931";

// Shared body of our PNG benchmarks; the image size comes from DefaultOptions for the type and is
// not set here, whatever the benchmark names say.
void runGeneratePNG(benchmark::State& state, const char* type, const std::string& data) {
    const barcodes::BarcodeOptions opts = barcodes::DefaultOptions(type);
    size_t bytes = 0;
    for (auto _ : state) {
        auto png = barcodes::GeneratePNG(type, data, opts);
        if (!png) {
            state.SkipWithError(png.error().message.c_str());
            // Leaves the loop at once so the error is reported a single time.
            break;
        }
        bytes = png->size();
        benchmark::DoNotOptimize(png);
    }
    // The size of the last PNG, 0 if the first call failed.
    state.counters["png_bytes"] = static_cast<double>(bytes);
}

void BM_GeneratePNG_QR_256x256(benchmark::State& s) {
    runGeneratePNG(s, "qr", kURL);
}
void BM_GeneratePNG_EAN13_450x150(benchmark::State& s) {
    runGeneratePNG(s, "ean13", kEAN);
}
BENCHMARK(BM_GeneratePNG_QR_256x256);
BENCHMARK(BM_GeneratePNG_EAN13_450x150);

// height and option1 are applied only when positive, so passing 0 keeps zint's defaults;
// ourSettings chooses between libspng's defaults and GeneratePNG's PNG settings in bitmapToPNG.
void runZint(benchmark::State& state, int symbology, int option1, float scale, float height,
             const std::string& data, bool ourSettings = false) {
    size_t bytes = 0;
    int w = 0;
    int h = 0;
    for (auto _ : state) {
        zint_symbol* sym = ZBarcode_Create();
        sym->symbology = symbology;
        sym->input_mode = DATA_MODE;
        sym->show_hrt = 0;
        sym->scale = scale;
        if (height > 0) sym->height = height;
        if (option1 > 0) sym->option_1 = option1;
        const auto* in = reinterpret_cast<const unsigned char*>(data.data());
        if (ZBarcode_Encode_and_Buffer(sym, in, static_cast<int>(data.size()), 0) >= ZINT_ERROR) {
            state.SkipWithError(sym->errtxt);
            // Deleted before the break, since the ZBarcode_Delete at the end of the loop body is
            // skipped.
            ZBarcode_Delete(sym);
            break;
        }
        // The PNG is written inside the loop, so every timing here includes encode, bitmap and PNG
        // together.
        std::string png = bench::bitmapToPNG(sym->bitmap, sym->bitmap_width, sym->bitmap_height, ourSettings);
        bytes = png.size();
        w = sym->bitmap_width;
        h = sym->bitmap_height;
        benchmark::DoNotOptimize(png);
        ZBarcode_Delete(sym);
    }
    // The counters come from the last iteration and let the pixel sizes be checked against our
    // images.
    state.counters["png_bytes"] = static_cast<double>(bytes);
    state.counters["width"] = w;
    state.counters["height"] = h;
}

// About the same pixel sizes as ours: QR version 4 at 7 px a module
// (231 px), EAN-13 at 4 px a module, 150 px tall.
void BM_ZintPNG_QR(benchmark::State& s) {
    // By the comment above, scale 3.5 gives 7 px a module, and a version 4 symbol is 33 modules
    // wide, so 33 × 7 = 231 px.
    runZint(s, BARCODE_QRCODE, 2, 3.5f, 0, kURL);
}
void BM_ZintPNG_EAN13(benchmark::State& s) {
    // At the 4 px a module that scale 2.0 gives, a height of 37.5 gives 37.5 × 4 = 150 px.
    runZint(s, BARCODE_EANX, 0, 2.0f, 37.5f, kEAN.substr(0, 12));
}
BENCHMARK(BM_ZintPNG_QR);
BENCHMARK(BM_ZintPNG_EAN13);
// The same with the PNG settings GeneratePNG uses (up filter, run-length deflate).
void BM_ZintPNG_QR_OurPNGSettings(benchmark::State& s) {
    runZint(s, BARCODE_QRCODE, 2, 3.5f, 0, kURL, true);
}
void BM_ZintPNG_EAN13_OurPNGSettings(benchmark::State& s) {
    runZint(s, BARCODE_EANX, 0, 2.0f, 37.5f, kEAN.substr(0, 12), true);
}
BENCHMARK(BM_ZintPNG_QR_OurPNGSettings);
BENCHMARK(BM_ZintPNG_EAN13_OurPNGSettings);

// The capacity search after an encoder failure on 20,000 characters of
// text, and one encoder call on the longest prefix that fits for scale.
std::string text20k() {
    // Repeats one printable-ASCII sentence until the text reaches 20,000 bytes, then cuts it to
    // exactly 20,000, so every type is given the same input.
    std::string t;
    while (t.size() < 20000)
        t += "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod 2024. ";
    t.resize(20000);
    return t;
}

// Times capacityError on the full text, with our encoder as its fit test; each lambda call is one
// encode attempt, counted in calls.
void runCapacity(benchmark::State& state, const char* type) {
    const std::string text = text20k();
    const barcodes::BarcodeOptions opts = barcodes::DefaultOptions(type);
    long calls = 0;
    std::string max;
    for (auto _ : state) {
        // Reset in each iteration, so encoder_calls reports the calls of one search rather than a
        // running total.
        calls = 0;
        auto e = barcodes::capacityError(
            type, text,
            [&](std::string_view s) {
                ++calls;
                // Only ok() is used as the fit test; the encoded image is thrown away.
                return barcodes::encode(type, s, opts).ok();
            },
            opts);
        // The benchmark needs a capacity error on 20,000 characters, so an empty result skips it.
        if (!e) {
            state.SkipWithError("no capacity error");
            break;
        }
        // The max parameter is kept as text and turned into a number only for the counter.
        max = e->Params.at("max");
        benchmark::DoNotOptimize(e);
    }
    state.counters["encoder_calls"] = static_cast<double>(calls);
    // atof gives 0 when max is empty, as after a skip on the first iteration.
    state.counters["max_chars"] = std::atof(max.c_str());
}

// One encode of the first chars characters, with no search, to set against the capacity search on
// the same type.
void runEncodeLongest(benchmark::State& state, const char* type, size_t chars) {
    const std::string text = text20k().substr(0, chars);
    const barcodes::BarcodeOptions opts = barcodes::DefaultOptions(type);
    for (auto _ : state) {
        auto img = barcodes::encode(type, text, opts);
        if (!img) {
            state.SkipWithError(img.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(img);
    }
}

void BM_Capacity20k_QR(benchmark::State& s) {
    runCapacity(s, "qr");
}
void BM_Capacity20k_DataMatrix(benchmark::State& s) {
    runCapacity(s, "datamatrix");
}
void BM_Capacity20k_Aztec(benchmark::State& s) {
    runCapacity(s, "aztec");
}
void BM_Capacity20k_Code128(benchmark::State& s) {
    runCapacity(s, "code128");
}
void BM_Capacity20k_PDF417(benchmark::State& s) {
    runCapacity(s, "pdf417");
}
BENCHMARK(BM_Capacity20k_QR)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Capacity20k_DataMatrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Capacity20k_Aztec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Capacity20k_Code128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Capacity20k_PDF417)->Unit(benchmark::kMillisecond);

void BM_EncodeLongest_QR(benchmark::State& s) {
    // The prefix lengths are fixed numbers and are not taken from the search; if one no longer
    // fits, encode fails and the benchmark is skipped with its message.
    runEncodeLongest(s, "qr", 2331);
}
void BM_EncodeLongest_DataMatrix(benchmark::State& s) {
    runEncodeLongest(s, "datamatrix", 1500);
}
void BM_EncodeLongest_Aztec(benchmark::State& s) {
    runEncodeLongest(s, "aztec", 3000);
}
void BM_EncodeLongest_Code128(benchmark::State& s) {
    runEncodeLongest(s, "code128", 80);
}
void BM_EncodeLongest_PDF417(benchmark::State& s) {
    runEncodeLongest(s, "pdf417", 1500);
}
BENCHMARK(BM_EncodeLongest_QR)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLongest_DataMatrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLongest_Aztec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLongest_Code128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLongest_PDF417)->Unit(benchmark::kMillisecond);

// A megabyte through Generate ends in the capacity error.
void BM_Generate1MB_QR(benchmark::State& state) {
    // 1 << 20 gives 1,048,576 bytes of 'a', built once outside the loop.
    const std::string data(1 << 20, 'a');
    const barcodes::BarcodeOptions opts = barcodes::DefaultOptions("qr");
    for (auto _ : state) {
        // The result is not checked: the failing path is the one being timed.
        auto img = barcodes::Generate("qr", data, opts);
        benchmark::DoNotOptimize(img);
    }
}
BENCHMARK(BM_Generate1MB_QR)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
