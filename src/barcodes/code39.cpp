// Code 39 with optional modulo-43 check character and full-ASCII mode.
//
// Narrow elements are one module, wide elements three: the ratio 3:1 is
// the widest the symbology allows and stays inside its tolerances also at
// small module sizes, where a ratio below 2.2:1 is out of range. Characters
// are separated by one narrow space; start and stop are '*'.
#include <array>
#include <string>
#include <vector>

#include "barcodes/encode.hpp"

namespace barcodes::detail {
namespace {

// The 43 data characters in the order of their check values 0..42.
constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// Nine elements per character (bar, space, bar, ... bar), most significant
// bit first; a set bit is a wide element.
constexpr std::array<unsigned, 43> kPatterns{
    0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064,  // 0-9
    0x109, 0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C, 0x04C, 0x01C,  // A-J
    0x103, 0x043, 0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016,  // K-T
    0x181, 0x0C1, 0x1C0, 0x091, 0x190, 0x0D0, 0x085, 0x184, 0x0C4, 0x0A8,  // U-Z - . space $
    0x0A2, 0x08A, 0x02A,                                                   // / + %
};
constexpr unsigned kStartStop = 0x094;  // '*'

constexpr int kNarrow = 1;
constexpr int kWide = 3;

// The full-ASCII form of one character 0..127 as one or two Code 39 characters.
std::string fullASCII(unsigned char c) {
    if (c == 0) return "%U";
    if (c <= 26) return std::string("$") + static_cast<char>('A' + c - 1);
    if (c <= 31) return std::string("%") + static_cast<char>('A' + c - 27);
    if (c == ' ' || c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
        return std::string(1, static_cast<char>(c));
    }
    if (c >= '!' && c <= ',') return std::string("/") + static_cast<char>('A' + c - '!');
    if (c == '/') return "/O";
    if (c == ':') return "/Z";
    if (c >= ';' && c <= '?') return std::string("%") + static_cast<char>('F' + c - ';');
    if (c == '@') return "%V";
    if (c >= '[' && c <= '_') return std::string("%") + static_cast<char>('K' + c - '[');
    if (c == '`') return "%W";
    if (c >= 'a' && c <= 'z') return std::string("+") + static_cast<char>('A' + c - 'a');
    return std::string("%") + static_cast<char>('P' + c - '{');  // { | } ~ DEL
}

void appendPattern(std::vector<bool>& modules, unsigned pattern) {
    for (int i = 8; i >= 0; --i) {
        const bool bar = (8 - i) % 2 == 0;
        const int width = (pattern >> i) & 1 ? kWide : kNarrow;
        modules.insert(modules.end(), width, bar);
    }
}

}  // namespace

base::Result<Image> encodeCode39(std::string_view data, bool checksum, bool fullAscii) {
    if (data.empty()) return base::fail("Code 39 needs at least one character");
    std::string symbols;
    for (char ch : data) {
        const auto c = static_cast<unsigned char>(ch);
        if (fullAscii) {
            if (c > 127) return base::fail("full-ASCII Code 39 encodes ASCII characters only");
            symbols += fullASCII(c);
        } else {
            if (kAlphabet.find(ch) == std::string_view::npos) {
                return base::fail("Code 39 cannot encode a character of this input");
            }
            symbols += ch;
        }
    }
    if (checksum) {
        int sum = 0;
        for (char ch : symbols) sum += static_cast<int>(kAlphabet.find(ch));
        symbols += kAlphabet[sum % 43];
    }

    std::vector<bool> modules;
    modules.reserve((symbols.size() + 2) * 16);
    appendPattern(modules, kStartStop);
    for (char ch : symbols) {
        modules.push_back(false);  // inter-character gap
        appendPattern(modules, kPatterns[kAlphabet.find(ch)]);
    }
    modules.push_back(false);
    appendPattern(modules, kStartStop);

    Image img(static_cast<int>(modules.size()), 1, std::string(data), {std::string(kKindCode39), 1});
    for (size_t x = 0; x < modules.size(); ++x) img.set(static_cast<int>(x), 0, modules[x]);
    return img;
}

}  // namespace barcodes::detail
