// Symbology names and the per-call generation options.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace barcodes {

// A symbology name such as "qr" or "ean13", compared case-sensitively.
using BarcodeType = std::string;

// Every symbology the engine generates, in the order error messages list them.
inline constexpr std::array<std::string_view, 10> AllTypes{
    "qr", "datamatrix", "aztec", "pdf417", "code128", "code39", "ean13", "ean8", "upca", "itf"};

// The names of AllTypes joined by ", ".
std::string typeList();

// Options of one generation call.
struct BarcodeOptions {
    int Width = 0;   // requested image width in pixels; <= 0 means natural size
    int Height = 0;  // requested image height in pixels; <= 0 means natural size
    bool ShowText = false;
    std::string CustomText;  // caption; empty means the encoded content
    int FontSize = 0;        // caption size in pixels; <= 0 means automatic
    std::string ForegroundColor = "black";
    std::string BackgroundColor = "white";
    std::uint8_t QRLevel = 1;      // 0 = L, 1 = M, 2 = Q, 3 = H
    std::uint8_t QRMode = 0;       // 0 = automatic, 1 = numeric, 2 = alphanumeric, 3 = byte
    bool IncludeChecksum = false;  // Code 39 modulo-43 check character
    bool FullASCIICode39 = false;
    int AztecECCPercent = 0;  // <= 0 means 23
    int PDF417Security = -1;  // 0..8; anything else: chosen by data length
    bool NoQuietZone = false;
};

// The default options of a symbology, including its default image size.
BarcodeOptions DefaultOptions(std::string_view type);

}  // namespace barcodes
