// PDF417 symbols at every security level, written as PNG and read back by the
// ZXingReader command-line tool to exactly the bytes that went in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "barcodes/barcodes.hpp"
#include "base/utf8.hpp"

namespace barcodes {
namespace {

// Runs ZXingReader on the PNG and returns the bytes of the first symbol, from
// the hex "Bytes:" line; nullopt when nothing was read.
std::optional<std::string> readPNG(const std::string& png) {
    char path[] = "/tmp/pdf417_levels_XXXXXX.png";
    const int fd = mkstemps(path, 4);
    if (fd < 0) return std::nullopt;
    close(fd);
    {
        std::ofstream f(path, std::ios::binary);
        f.write(png.data(), static_cast<std::streamsize>(png.size()));
    }
    const std::string cmd = std::string("ZXingReader -noscale -format PDF417 ") + path + " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf;
        size_t n = 0;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        pclose(p);
    }
    std::remove(path);

    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Bytes:", 0) != 0) continue;
        std::istringstream hex(line.substr(6));
        std::string bytes;
        std::string tok;
        while (hex >> tok) bytes.push_back(static_cast<char>(std::stoi(tok, nullptr, 16)));
        return bytes;
    }
    return std::nullopt;
}

BarcodeOptions atLevel(int level) {
    BarcodeOptions o = DefaultOptions("pdf417");
    o.PDF417Security = level;
    return o;
}

bool fits(const std::string& text, int level) {
    return Generate("pdf417", text, atLevel(level)).ok();
}

// The longest prefix of source that still fits at the level.
std::string longestFitting(const std::string& source, int level) {
    size_t lo = 0;  // fits
    size_t hi = source.size();
    if (fits(source, level)) return source;
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        (fits(source.substr(0, mid), level) ? lo : hi) = mid;
    }
    return source.substr(0, lo);
}

std::string mixedText(size_t n) {
    std::string t;
    while (t.size() < n) t += "Order 2024-0815, qty 12 @ 3.50 EUR; ship to Main St. 7 ";
    t.resize(n);
    return t;
}

void expectReadBack(const std::string& text, int level, const std::string& label) {
    SCOPED_TRACE(label + " at level " + std::to_string(level));
    auto png = GeneratePNG("pdf417", text, atLevel(level));
    ASSERT_TRUE(png.ok()) << png.error().message;
    const auto read = readPNG(*png);
    ASSERT_TRUE(read.has_value()) << "nothing read";
    // The engine encodes the text without its leading and trailing white space.
    EXPECT_EQ(*read, base::trimSpace(text));
}

TEST(PDF417Levels, EveryLevelReadsBackExactly) {
    std::string controls = "A";
    for (char c = 0x01; c < 0x20; ++c) {
        controls.push_back(c);
        controls.push_back(static_cast<char>('a' + c % 26));
    }
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"ascii", "Hello, PDF417! Boarding pass LH 2024 / seat 12C."},
        {"digits", "012345678901234567890123456789012345678901234"},
        {"controls", controls},
        {"utf8", "Grüße 東京"},
    };
    for (const auto& [label, text] : texts) {
        for (int level = 0; level <= 8; ++level) expectReadBack(text, level, label);
    }
}

TEST(PDF417Levels, LongestTextAtLevelReadsBack) {
    const std::string source = mixedText(2400);
    for (const int level : {0, 5}) {
        const std::string longest = longestFitting(source, level);
        RecordProperty("longest_at_level_" + std::to_string(level), static_cast<int>(longest.size()));
        ASSERT_GT(longest.size(), 0u);
        ASSERT_LT(longest.size(), source.size());
        // One more character does not fit, a higher level does not either.
        EXPECT_FALSE(fits(source.substr(0, longest.size() + 1), level));
        EXPECT_FALSE(fits(longest, level + 1));
        expectReadBack(longest, level, "longest (" + std::to_string(longest.size()) + " chars)");
    }
}

}  // namespace
}  // namespace barcodes
