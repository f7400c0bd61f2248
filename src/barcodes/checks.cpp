/*
 * Checks barcode input before and after encoding, and builds InputError values with a code,
 * parameters for messages and an English message with a hint. checkCharset sends each symbology to
 * its character-set check. checkEPC validates payment payloads through the qrformats parser.
 * capacityError finds the longest prefix that encodes, combining capacity models with the caller's
 * encoder probe. checkPrintable and checkImageSize reject symbols that are too dense and images
 * that are too small or too large. The detail functions give the byte and character limits, fitted
 * pixel sizes with quiet zones and the module counts of the linear codes.
 */
#include "barcodes/checks.hpp"

#include "barcodes/aztec/symbol_plan.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "barcodes/fit.hpp"
#include "base/utf8.hpp"
#include "qrformats/qrformats.hpp"

namespace barcodes {
namespace {

constexpr std::string_view kDash = "\u2014";   // em dash
constexpr std::string_view kTimes = "\u00D7";  // multiplication sign

bool isDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

std::string num(long long v) {
    return std::to_string(v);
}

std::string runeText(char32_t c) {
    return base::toUtf8(c);
}

// "char" and "pos" of an offending character.
InputError charError(std::string code, char32_t c, size_t pos, std::string msg) {
    InputError e;
    e.Code = std::move(code);
    // char carries the character as UTF-8. pos is passed in as given, and every caller here counts
    // from 1 in code points.
    e.Params = {{"char", runeText(c)}, {"pos", num(static_cast<long long>(pos))}};
    e.msg = std::move(msg);
    return e;
}

constexpr std::string_view kCode39Chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -.$/+%";

bool code39Char(char32_t c) {
    // The c < 128 test keeps the narrowing cast from mapping a non-ASCII code point onto an ASCII
    // character; U+0141, for example, would otherwise match 'A'.
    return c < 128 && kCode39Chars.find(static_cast<char>(c)) != std::string_view::npos;
}

// The upper-case form of a character where it matters for Code 39: every
// character whose upper case is ASCII (a-z, dotless i, long s). Other
// characters stay as they are, except invalid bytes, which upper-casing
// turns into U+FFFD.
char32_t upperForCode39(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (c == 0x0131) return 'I';
    if (c == 0x017F) return 'S';
    return c;
}

std::optional<InputError> checkITF(std::string_view data) {
    const std::vector<char32_t> chars = base::decodeRunes(data);
    // Positions count code points, not bytes, and only the first non-digit is reported.
    for (size_t i = 0; i < chars.size(); ++i) {
        if (!isDigit(chars[i])) {
            return charError("itf_digits", chars[i], i + 1,
                             "itf encodes digits only; " + quoteRune(chars[i]) + " at position " +
                                 num(i + 1) + " is not a digit " + std::string(kDash) +
                                 " use code128 for letters");
        }
    }
    // An odd count falls through to the suggestion with a leading zero. "12345" gives count 5 and
    // suggestion "012345", and text over 20 digits is cut to its first 20 plus an ellipsis.
    if (chars.size() % 2 == 0) return std::nullopt;
    const std::string shown = chars.size() <= 20
                                  ? std::string(data)
                                  : std::string(data.substr(0, 20)) + "\u2026";  // all ASCII digits
    InputError e;
    e.Code = "itf_even";
    e.Params = {{"count", num(static_cast<long long>(chars.size()))}, {"suggestion", "0" + shown}};
    e.msg = "itf needs an even number of digits, got " + num(static_cast<long long>(chars.size())) + " " +
            std::string(kDash) + " add a leading 0 (0" + shown + ")";
    return e;
}

std::optional<InputError> checkAztec(std::string_view data) {
    size_t pos = 0;
    while (!data.empty()) {
        const base::Rune r = base::decodeRune(data);
        ++pos;
        // Latin-1 is exactly the code points 0 to 255. pos counts decoded characters, and each
        // step drops r.size bytes.
        if (r.cp >= 256) {
            return charError("aztec_charset", r.cp, pos,
                             "aztec encodes ISO-8859-1 (Latin-1) text only; " + quoteRune(r.cp) +
                                 " at position " + num(static_cast<long long>(pos)) + " is outside it " +
                                 std::string(kDash) + " use qr or datamatrix for such characters");
        }
        data.remove_prefix(static_cast<size_t>(r.size));
    }
    return std::nullopt;
}

std::optional<InputError> checkCode39(std::string_view data, const BarcodeOptions& opts) {
    // In full ASCII mode any ASCII character is allowed, so the generic ASCII check does the work.
    if (opts.FullASCIICode39) return checkASCII("code39", data, "use qr or datamatrix for other characters");
    const std::vector<char32_t> chars = base::decodeRunes(data);
    // Only the first character outside the set is reported, even when several are.
    const auto bad = std::find_if(chars.begin(), chars.end(), [](char32_t c) { return !code39Char(c); });
    if (bad == chars.end()) return std::nullopt;

    // Would upper case be enough? Only when it changes the text and leaves
    // nothing outside the character set.
    bool changes = false;
    bool allowedAfter = true;
    // Examples: "abc" changes and ends up all allowed, giving fix "upper". "ab_" still contains
    // '_' and "AB_" does not change, so both give "other".
    for (char32_t c : chars) {
        const char32_t u = upperForCode39(c);
        if (u != c) changes = true;
        if (!code39Char(u)) allowedAfter = false;
    }
    const bool upper = changes && allowedAfter;
    const std::string hint = upper ? "convert the text to upper case, or use code128 to keep lower case"
                                   : "use code128 for full ASCII or qr for any text";
    const size_t pos = static_cast<size_t>(bad - chars.begin()) + 1;
    InputError e = charError(
        "code39_charset", *bad, pos,
        "code39 cannot encode " + quoteRune(*bad) + " at position " + num(static_cast<long long>(pos)) +
            "; allowed are A-Z, 0-9, space and - . $ / + % " + std::string(kDash) + " " + hint);
    e.Params["fix"] = upper ? "upper" : "other";
    return e;
}

// Reads a number the way a general float parser does: an optional sign,
// digits with an optional fraction and exponent, "inf" or "nan" in any case,
// or a hexadecimal float with exponent. False when the text is not exactly
// one number in the double range.
bool readNumber(std::string_view s, double& out) {
    // The sign is taken here because from_chars does not accept a leading '+'. A second sign after
    // it is rejected just below.
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s[0] == '+' || s[0] == '-') return false;
    auto fmt = std::chars_format::general;
    // from_chars in hex format expects the digits without the "0x" prefix. A bare "0x" fails the
    // size test and then fails to parse in general format.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        // A hexadecimal float needs its binary exponent.
        if (s.find_first_of("pP") == std::string_view::npos) return false;
        fmt = std::chars_format::hex;
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, fmt);
    // A value out of the double range does not count as read.
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    out = negative ? -v : v;
    return true;
}

// Largest prefixes (in characters) the capacity model of the symbology
// expects to fit, ascending; empty when it has no model.
std::vector<size_t> modelGuesses(std::string_view type, std::string_view data,
                                 const std::vector<size_t>& offsets, const BarcodeOptions& opts) {
    // offsets holds one byte offset per known character plus the leading 0.
    const size_t known = offsets.size() - 1;  // characters whose offsets are known
    if (type == "code128") return {std::min<size_t>(known, 80)};
    if (type == "aztec") {
        // The encoder's own symbol planner (no error correction or layout)
        // tells exactly which prefixes fit; the encoder then confirms.
        const std::vector<char32_t> chars = base::decodeRunes(data.substr(0, offsets.back()));
        std::string bytes;
        bytes.reserve(chars.size());
        // Only the low byte of each code point is kept; for code points below 256 that is the
        // Latin-1 byte, so k bytes are k characters.
        for (char32_t c : chars) bytes.push_back(static_cast<char>(c & 0xFF));
        // Without a configured share, 23 % is planned.
        const int share = opts.AztecECCPercent > 0 ? opts.AztecECCPercent : 23;
        auto fits = [&](size_t k) { return aztec::detail::planSymbol(std::string_view(bytes).substr(0, k), share).ok(); };
        // Binary search keeps the rule that prefix lo is taken to fit and prefix hi does not. The
        // whole text is tested first, so a text that fits needs one planner call.
        size_t lo = 0, hi = bytes.size();
        if (fits(hi)) return {hi};
        while (hi - lo > 1) {
            const size_t mid = lo + (hi - lo) / 2;
            (fits(mid) ? lo : hi) = mid;
        }
        return {lo};
    }
    if (type == "qr") {
        // One segment for the whole text: numeric, alphanumeric or byte mode,
        // each with its capacity at version 40 and the level.
        static constexpr std::array<std::array<size_t, 4>, 3> kCapacity{{
            {7089, 5596, 3993, 3057},  // numeric
            {4296, 3391, 2420, 1852},  // alphanumeric
            {2953, 2331, 1663, 1273},  // byte
        }};
        static constexpr std::string_view kAlnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
        const size_t level = std::min<size_t>(opts.QRLevel, 3);
        int mode = 0;
        size_t best = 0;
        // mode only widens, from 0 (numeric) through 1 (alphanumeric) to 2 (byte), and multi-byte
        // characters force byte mode. "123A" switches to alphanumeric at 'A', with capacity 4296
        // at the first level.
        for (size_t k = 1; k <= known; ++k) {
            const size_t from = offsets[k - 1];
            const size_t len = offsets[k] - from;
            if (len > 1 || !isDigit(static_cast<unsigned char>(data[from]))) mode = std::max(mode, 1);
            if (len > 1 || kAlnum.find(data[from]) == std::string_view::npos) mode = 2;
            // QRLevel above 3 is clamped to the last column. The comparison uses byte offsets,
            // which equal character counts in the numeric and alphanumeric modes.
            if (offsets[k] > kCapacity[static_cast<size_t>(mode)][level]) break;
            best = k;
        }
        return {best};
    }
    if (type == "datamatrix") {
        // ASCII encodation: a digit pair is one codeword, a byte above 127
        // two (upper shift), any other byte one; 1558 in the largest symbol.
        constexpr size_t kMaxCodewords = 1558;
        size_t codewords = 0;
        size_t best = 0;
        bool pairOpen = false;  // the previous character was the first digit of a pair
        for (size_t k = 1; k <= known; ++k) {
            const size_t from = offsets[k - 1];
            const size_t len = offsets[k] - from;
            const auto b = static_cast<unsigned char>(data[from]);
            // Example "1234a": '1' opens a pair (1 codeword), '2' closes it, '3' opens another
            // (2), '4' closes it, and 'a' adds one (3).
            if (len == 1 && isDigit(b)) {
                if (pairOpen) {
                    pairOpen = false;  // completes the pair counted with its first digit
                } else {
                    ++codewords;
                    pairOpen = true;
                }
            } else {
                pairOpen = false;
                // Every byte of a multi-byte character counts as 1 or 2 codewords on its own.
                for (size_t i = from; i < offsets[k]; ++i)
                    codewords += static_cast<unsigned char>(data[i]) > 127 ? 2 : 1;
            }
            if (codewords > kMaxCodewords) break;
            best = k;
        }
        return {best};
    }
    return {};
}

}  // namespace

std::string quoteRune(char32_t c) {
    // Control characters and the replacement character are shown by code point, so a tab becomes
    // "character U+0009".
    if (c < 32 || c == base::kReplacementChar) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "character U+%04X", static_cast<unsigned>(c));
        return buf;
    }
    std::string out = "'";
    base::appendUtf8(out, c);
    out += '\'';
    return out;
}

std::optional<InputError> checkCharset(std::string_view type, std::string_view data,
                                       const BarcodeOptions& opts) {
    // Types without a charset rule pass with nullopt.
    if (type == "itf") return checkITF(data);
    if (type == "aztec") return checkAztec(data);
    if (type == "code39") return checkCode39(data, opts);
    if (type == "code128")
        return checkASCII(type, data, "use qr, datamatrix or aztec for umlauts and other Unicode text");
    return std::nullopt;
}

std::optional<InputError> checkASCII(std::string_view type, std::string_view data, std::string_view hint) {
    size_t pos = 0;
    while (!data.empty()) {
        const base::Rune r = base::decodeRune(data);
        ++pos;
        // Positions count decoded characters. The first non-ASCII one ends the scan.
        if (r.cp >= 128) {
            InputError e;
            e.Code = "ascii_only";
            e.Params = {{"type", std::string(type)},
                        {"char", runeText(r.cp)},
                        {"pos", num(static_cast<long long>(pos))}};
            e.msg = std::string(type) + " encodes ASCII only; " + quoteRune(r.cp) + " at position " +
                    num(static_cast<long long>(pos)) + " is not ASCII " + std::string(kDash) + " " +
                    std::string(hint);
            return e;
        }
        data.remove_prefix(static_cast<size_t>(r.size));
    }
    return std::nullopt;
}

std::optional<InputError> checkEPC(std::string_view data) {
    // Only payloads that begin with BCD and a line break are parsed; anything else passes.
    if (!(data.starts_with("BCD\n") || data.starts_with("BCD\r\n"))) return std::nullopt;
    const qrformats::Parsed parsed = qrformats::Parse(data);
    if (parsed.Kind != "epc") return std::nullopt;
    auto field = [&parsed](const char* name) {
        auto it = parsed.Fields.find(name);
        return it == parsed.Fields.end() ? std::string() : it->second;
    };

    const std::string iban = field("iban");
    // A missing IBAN and any value of iban_valid other than "true" are both rejected.
    if (iban.empty() || field("iban_valid") != "true") {
        return InputError{
            "epc_iban",
            {{"iban", iban}},
            "the IBAN " + detail::quoteText(iban) + " is not valid (checksum or length) " +
                std::string(kDash) +
                " a banking app would reject this GiroCode; check it against the invoice, do not "
                "change digits"};
    }
    // The name and reference limits count code points, not bytes.
    const size_t nameLength = base::runeCount(field("name"));
    if (nameLength > 70) {
        return InputError{"epc_name",
                          {{"length", num(static_cast<long long>(nameLength))}, {"max", "70"}},
                          "the beneficiary name has " + num(static_cast<long long>(nameLength)) +
                              " characters, a GiroCode allows at most 70 " + std::string(kDash) +
                              " shorten it"};
    }
    const size_t referenceLength = base::runeCount(field("reference"));
    if (referenceLength > 140) {
        return InputError{"epc_reference",
                          {{"length", num(static_cast<long long>(referenceLength))}, {"max", "140"}},
                          "the reference has " + num(static_cast<long long>(referenceLength)) +
                              " characters, a GiroCode allows at most 140 " + std::string(kDash) +
                              " shorten it (invoice and customer number are enough)"};
    }
    const std::string amount = field("amount");
    double value = 0;
    // A missing or unreadable amount passes. Only a parsed value above 999999999.99 is rejected.
    if (!amount.empty() && readNumber(amount, value) && value > 999999999.99) {
        return InputError{"epc_amount",
                          {{"amount", amount}},
                          "the amount " + amount + " EUR exceeds the GiroCode maximum of 999999999.99 EUR"};
    }
    return std::nullopt;
}

std::optional<InputError> capacityError(std::string_view type, std::string_view data,
                                        const EncodeProbe& encodes, const BarcodeOptions& opts) {
    // Character offsets, kept only as far as an encodable prefix can reach:
    // every longer prefix fails without asking the encoder.
    const detail::EncodableLimit limit = detail::encodableLimit(type);
    // offsets[k] is the byte offset after k characters. n counts all characters, even past the
    // limits.
    std::vector<size_t> offsets{0};
    size_t n = 0;
    {
        std::string_view rest = data;
        size_t at = 0;
        while (!rest.empty()) {
            const int size = base::decodeRune(rest).size;
            rest.remove_prefix(static_cast<size_t>(size));
            at += static_cast<size_t>(size);
            ++n;
            // Both limits only grow along the text, so once one fails no later offset is recorded
            // and offsets stays contiguous.
            if (n <= limit.chars && at <= limit.bytes) {
                if (offsets.size() == n) offsets.push_back(at);
            }
        }
    }
    // With fewer than two characters there is no shorter prefix to report.
    if (n < 2) return std::nullopt;
    // Prefixes of up to offsets.size() - 1 characters may encode; longer ones cannot.
    auto fits = [&](size_t k) { return k < offsets.size() && encodes(data.substr(0, offsets[k])); };
    // When even one character does not encode, no capacity error is returned.
    if (!fits(1)) return std::nullopt;

    // The longest prefix that encodes lies in [lo, hi].
    size_t lo = 1;
    // The search never tests the whole text: hi stays below n and within the recorded offsets.
    size_t hi = std::min(n - 1, offsets.size() - 1);
    // Try the capacity model's estimates first, then widen the step from the
    // last one tried; a good estimate settles the answer in two encoder calls.
    bool lastFit = false;
    bool tried = false;
    for (size_t guess : modelGuesses(type, data, offsets, opts)) {
        // Guesses at or below lo are already known to fit, and guesses above hi cannot fit.
        if (guess <= lo) continue;
        if (guess > hi) break;
        tried = true;
        lastFit = fits(guess);
        if (!lastFit) {
            hi = guess - 1;
            break;
        }
        lo = guess;
        // An exact estimate: the next character no longer fits.
        if (lo < hi && !fits(lo + 1)) {
            hi = lo;
            break;
        }
        lo = std::min(lo + 1, hi);
    }
    if (tried && lastFit) {
        // Gallop upward from lo in steps of 1, 2, 4 and so on until a prefix fails, then hand the
        // narrowed range to the binary search.
        for (size_t step = 1; lo < hi; step *= 2) {
            const size_t t = std::min(hi, lo + step);
            if (!fits(t)) {
                hi = t - 1;
                break;
            }
            lo = t;
        }
    } else if (tried) {
        // Gallop downward from hi: t is hi, then hi - 1, then hi - 3, and so on. With lo 10 and hi
        // 50 the tries are 50, 48 and 44 until one fits.
        for (size_t step = 0; lo < hi; step = step * 2 + 1) {
            const size_t t = hi > lo + step ? hi - step : lo;
            // When t reaches lo there is nothing above lo left to test.
            if (t == lo || fits(t)) {
                lo = t;
                break;
            }
            hi = t - 1;
        }
    }
    while (lo < hi) {
        // mid rounds up, so lo = mid always moves forward. fits(lo) holds and hi + 1 fails
        // throughout, and the loop ends at the longest fitting prefix.
        const size_t mid = (lo + hi + 1) / 2;
        if (fits(mid)) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }

    std::string hint = "shorten it or split it into several codes";
    if (type == "qr") hint = "shorten it, split it into several codes, or use aztec, which holds more text";
    if (type == "pdf417") hint = "shorten it, or use qr";
    if (type == "datamatrix") hint = "shorten it, or use qr, which holds more";
    InputError e;
    e.Code = "capacity";
    // chars is the full character count, and max is the longest prefix that encoded.
    e.Params = {{"type", std::string(type)},
                {"chars", num(static_cast<long long>(n))},
                {"bytes", num(static_cast<long long>(data.size()))},
                {"max", num(static_cast<long long>(lo))}};
    e.msg = "too much data for " + std::string(type) + ": " + num(static_cast<long long>(n)) +
            " characters (" + num(static_cast<long long>(data.size())) + " bytes), at most " +
            num(static_cast<long long>(lo)) + " characters of this content fit " + std::string(kDash) + " " +
            hint;
    return e;
}

std::optional<InputError> checkPrintable(std::string_view type, const Image& img,
                                         const BarcodeOptions& opts) {
    // Only the matrix symbologies are checked for density and module size.
    if (type != "qr" && type != "datamatrix" && type != "aztec") return std::nullopt;
    const int w = img.width();
    const int h = img.height();
    const int m = std::max(w, h);
    // The larger side counts, so a symbol 130 modules wide is too dense whatever its height.
    if (m > 125) {
        return InputError{
            "too_dense",
            {{"type", std::string(type)}, {"modules", num(m)}, {"max", "125"}},
            "this " + std::string(type) + " code needs " + num(m) + std::string(kTimes) + num(m) +
                " modules " + std::string(kDash) +
                " too dense to scan from paper (at most 125); shorten the content or encode a link "
                "to it instead"};
    }
    // Without both an explicit width and height, only density is checked.
    if (opts.Width <= 0 || opts.Height <= 0) return std::nullopt;
    const QuietZone q = quietZone(type, opts.NoQuietZone);
    const int wq = w + 2 * q.x;
    const int hq = h + 2 * q.y;
    // p is pixels per module including the quiet zone: 29 modules in 40 px gives 1.4, below 1.5,
    // and asks for 58 px.
    const double p = std::min(double(opts.Width) / wq, double(opts.Height) / hq);
    if (p >= 1.5) return std::nullopt;
    const int mq = std::max(wq, hq);
    const int need = 2 * mq;
    char px[32];
    std::snprintf(px, sizeof px, "%.1f", p);
    return InputError{"too_small",
                      {{"width", num(opts.Width)}, {"height", num(opts.Height)}, {"min", num(need)}},
                      num(opts.Width) + std::string(kTimes) + num(opts.Height) +
                          " px is too small for this code (" + num(mq) +
                          " modules with quiet zone): a module would get " + px + " px; use at least " +
                          num(need) + std::string(kTimes) + num(need) + " px"};
}

std::optional<InputError> checkImageSize(std::string_view type, long long w, long long h,
                                         const BarcodeOptions& opts) {
    auto tooLarge = [](long long w, long long h) {
        // The product is taken in long long, so large sides do not overflow.
        return w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels;
    };
    // The megapixel figure is rounded down by the integer division.
    const std::string limits = "at most " + num(kMaxImageSide) + " px a side and " +
                               num(kMaxImagePixels / 1'000'000) + " megapixels";
    auto error = [&](long long w, long long h, std::string msg) {
        return InputError{"image_size",
                          {{"type", std::string(type)},
                           {"width", num(w)},
                           {"height", num(h)},
                           {"max_side", num(kMaxImageSide)},
                           {"max_pixels", num(kMaxImagePixels)}},
                          std::move(msg)};
    };
    const bool requested = opts.Width > 0 && opts.Height > 0;
    // The requested size is checked first, then the size the image actually gets with its quiet
    // zone.
    if (requested && tooLarge(opts.Width, opts.Height)) {
        return error(opts.Width, opts.Height,
                     num(opts.Width) + std::string(kTimes) + num(opts.Height) + " px is too large (" +
                         limits + ") " + std::string(kDash) + " request a smaller width and height");
    }
    const detail::PixelSize size = detail::fittedSize(type, w, h, opts);
    if (tooLarge(size.width, size.height)) {
        return error(size.width, size.height,
                     "this " + std::string(type) + " code would be " + num(size.width) + std::string(kTimes) +
                         num(size.height) + " px with its quiet zone, larger than allowed (" + limits + ") " +
                         std::string(kDash) + " shorten the data or split it into several codes");
    }
    return std::nullopt;
}

namespace detail {

EncodableLimit encodableLimit(std::string_view type) {
    // The densest content of the largest symbol bounds every encodable text.
    if (type == "qr") return {.bytes = 7089};          // digits, version 40, level L
    if (type == "datamatrix") return {.bytes = 3116};  // digit pairs in 1558 codewords of 144x144
    // 19968 data bits in 32 layers, at least 2.5 bits a character (punctuation pairs).
    if (type == "aztec") return {.chars = 8000};
    if (type == "pdf417") return {.bytes = 2800};  // 44 digits per 15 of at most 900 codewords
    if (type == "code128") return {.chars = 80, .bytes = 80};
    return {};
}

bool beyondEncodableLimit(std::string_view type, std::string_view data) {
    const EncodableLimit limit = encodableLimit(type);
    if (data.size() > limit.bytes) return true;
    // When limit.chars is at least the byte count, no text can exceed it, so the character count
    // is skipped.
    if (limit.chars >= data.size()) return false;  // a character takes at least one byte
    return base::runeCount(data) > limit.chars;
}

PixelSize fittedSize(std::string_view type, long long w, long long h, const BarcodeOptions& opts) {
    const QuietZone q = quietZone(type, opts.NoQuietZone);
    if (opts.Width > 0 && opts.Height > 0) {
        // mx is the quiet zone scaled into the requested width. With w 21, q.x 4 and Width 290, mx
        // is round(290 * 4 / 29) = 40, and the result is 210 + 80 = 290.
        const long long mx = std::llround(double(opts.Width) * q.x / double(w + 2 * q.x));
        const long long my = std::llround(double(opts.Height) * q.y / double(h + 2 * q.y));
        // A requested size smaller than the code is raised to at least one pixel per module.
        return {std::max(w, opts.Width - 2 * mx) + 2 * mx, std::max(h, opts.Height - 2 * my) + 2 * my};
    }
    // Without a requested size the image has one pixel per module plus the quiet zone.
    return {w + 2 * q.x, h + 2 * q.y};
}

std::optional<long long> barModules(std::string_view type, std::string_view data,
                                    const BarcodeOptions& opts) {
    const auto n = static_cast<long long>(data.size());  // both take ASCII only
    if (type == "itf") {
        // Start 4, nine modules a digit (two wide elements of 3, three narrow), stop 5.
        return 9 * n + 9;
    }
    if (type == "code39") {
        // Start and stop 15 modules each, 16 per symbol with its gap, and the gap before stop.
        long long symbols = n;
        if (opts.FullASCIICode39) {
            for (char c : data) {
                // In full ASCII mode every character outside these needs a second symbol. "Ab"
                // counts 3 symbols, which gives 16 * 3 + 31 = 79 modules.
                const bool single =
                    c == ' ' || c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
                if (!single) ++symbols;
            }
        }
        if (opts.IncludeChecksum) ++symbols;
        return 16 * symbols + 31;
    }
    return std::nullopt;
}

}  // namespace detail
}  // namespace barcodes
