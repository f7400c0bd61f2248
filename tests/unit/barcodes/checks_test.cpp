// The input checks: every refusal through Generate with its exact message
// and parameters, the capacity search against a plain binary search, and
// the size limits on huge inputs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <map>
#include <string>

#include "barcodes/barcodes.hpp"
#include "barcodes/encode.hpp"
#include "base/utf8.hpp"

namespace barcodes {
namespace {

using Params = std::map<std::string, std::string>;

// A GiroCode payload; the reference goes into the remittance-text line.
std::string epc(const std::string& name, const std::string& iban, const std::string& amount,
                const std::string& reference) {
    return "BCD\n002\n1\nSCT\nCOBADEFFXXX\n" + name + "\n" + iban + "\nEUR" + amount + "\n\n\n" + reference;
}

const std::string kGoodIBAN = "DE89370400440532013000";
const std::string kBadIBAN = "DE89370400440532013001";

struct Case {
    std::string name;
    std::string type;
    std::string data;
    std::function<void(BarcodeOptions&)> adjust;
    std::string code;
    std::string message;
    Params params;
};

// Each case runs through Generate and must fail as an input error whose code, message, Error()
// text and full parameter map all match exactly. A case whose params stay empty expects an empty
// map, and the retail cases expect the same six keys even when given, expected and code carry
// nothing.
TEST(Generate, EveryInputErrorWithMessageAndParams) {
    // The message and the supported parameter both embed this list verbatim, so its order and
    // separators must match what Generate reports for an unknown type such as "QR", which is upper
    // case and is refused.
    const std::string supported = "qr, datamatrix, aztec, pdf417, code128, code39, ean13, ean8, upca, itf";
    const std::string retail = "retail";
    // Positions are 1-based and counted in characters, not bytes. In "Café €" the euro sign is
    // character 6, even though é takes two bytes. Long ITF suggestions are cut to 21 digits plus
    // an ellipsis. A bad byte such as \xff is reported as U+FFFD. For "a_b" the first bad
    // character is still 'a', but the fix is "other" because upper case alone would not make '_'
    // encodable. A bad IBAN wins over an unknown type, so the GiroCode check runs first.
    const Case cases[] = {
        {"empty", "qr", " \n\t ", nullptr, "empty", "data must not be empty", {}},
        {"unsupported",
         "QR",
         "hello",
         nullptr,
         "unsupported_type",
         "unsupported barcode type: QR (supported: " + supported + ")",
         {{"type", "QR"}, {"supported", supported}}},
        {"retail non-digit",
         "ean13",
         "40063813339a",
         nullptr,
         "retail_non_digit",
         "invalid ean13: only digits are allowed",
         {{"type", "ean13"}, {"min", "12"}, {"max", "13"}, {"given", "0"}, {"expected", "0"}, {"code", ""}}},
        {"retail length",
         "ean13",
         "40063813339",
         nullptr,
         "retail_length",
         "invalid ean13: needs 13 digits (or 12 without check digit)",
         {{"type", "ean13"}, {"min", "12"}, {"max", "13"}, {"given", "0"}, {"expected", "0"}, {"code", ""}}},
        {"retail checksum",
         "upca",
         "036000291453",
         nullptr,
         "retail_checksum",
         "invalid upca: wrong check digit 3, expected 2 (036000291452)",
         {{"type", "upca"},
          {"min", "11"},
          {"max", "12"},
          {"given", "3"},
          {"expected", "2"},
          {"code", "036000291452"}}},
        {"itf letter",
         "itf",
         "12a4",
         nullptr,
         "itf_digits",
         "itf encodes digits only; 'a' at position 3 is not a digit — use code128 for letters",
         {{"char", "a"}, {"pos", "3"}}},
        {"itf odd",
         "itf",
         "123",
         nullptr,
         "itf_even",
         "itf needs an even number of digits, got 3 — add a leading 0 (0123)",
         {{"count", "3"}, {"suggestion", "0123"}}},
        {"itf odd long",
         "itf",
         "1234567890123456789012345",
         nullptr,
         "itf_even",
         "itf needs an even number of digits, got 25 — add a leading 0 (012345678901234567890…)",
         {{"count", "25"}, {"suggestion", "012345678901234567890…"}}},
        {"aztec euro",
         "aztec",
         "Café €",
         nullptr,
         "aztec_charset",
         "aztec encodes ISO-8859-1 (Latin-1) text only; '€' at position 6 is outside it — use qr or "
         "datamatrix "
         "for such characters",
         {{"char", "€"}, {"pos", "6"}}},
        {"code39 lower case",
         "code39",
         "abc",
         nullptr,
         "code39_charset",
         "code39 cannot encode 'a' at position 1; allowed are A-Z, 0-9, space and - . $ / + % — convert the "
         "text to upper case, or use code128 to keep lower case",
         {{"char", "a"}, {"pos", "1"}, {"fix", "upper"}}},
        {"code39 underscore",
         "code39",
         "a_b",
         nullptr,
         "code39_charset",
         "code39 cannot encode 'a' at position 1; allowed are A-Z, 0-9, space and - . $ / + % — use code128 "
         "for full ASCII or qr for any text",
         {{"char", "a"}, {"pos", "1"}, {"fix", "other"}}},
        {"code39 control character",
         "code39",
         "A\nB",
         nullptr,
         "code39_charset",
         "code39 cannot encode character U+000A at position 2; allowed are A-Z, 0-9, space and - . $ / + % — "
         "use code128 for full ASCII or qr for any text",
         {{"char", "\n"}, {"pos", "2"}, {"fix", "other"}}},
        {"code39 full ASCII",
         "code39",
         "Grüße",
         [](BarcodeOptions& o) { o.FullASCIICode39 = true; },
         "ascii_only",
         "code39 encodes ASCII only; 'ü' at position 3 is not ASCII — use qr or datamatrix for other "
         "characters",
         {{"type", "code39"}, {"char", "ü"}, {"pos", "3"}}},
        {"code128 umlaut",
         "code128",
         "Grüße",
         nullptr,
         "ascii_only",
         "code128 encodes ASCII only; 'ü' at position 3 is not ASCII — use qr, datamatrix or aztec for "
         "umlauts "
         "and other Unicode text",
         {{"type", "code128"}, {"char", "ü"}, {"pos", "3"}}},
        {"code128 invalid byte",
         "code128",
         "ab\xff"
         "c",
         nullptr,
         "ascii_only",
         "code128 encodes ASCII only; character U+FFFD at position 3 is not ASCII — use qr, datamatrix or "
         "aztec "
         "for umlauts and other Unicode text",
         {{"type", "code128"}, {"char", "\uFFFD"}, {"pos", "3"}}},
        {"epc iban",
         "qr",
         epc("Max Mustermann", kBadIBAN, "12.50", "Invoice 42"),
         nullptr,
         "epc_iban",
         "the IBAN \"" + kBadIBAN +
             "\" is not valid (checksum or length) — a banking app would reject this GiroCode; check it "
             "against "
             "the invoice, do not change digits",
         {{"iban", kBadIBAN}}},
        {"epc missing iban",
         "datamatrix",
         epc("Max Mustermann", "", "12.50", "Invoice 42"),
         nullptr,
         "epc_iban",
         "the IBAN \"\" is not valid (checksum or length) — a banking app would reject this GiroCode; check "
         "it "
         "against the invoice, do not change digits",
         {{"iban", ""}}},
        {"epc iban before unsupported type",
         "foo",
         epc("Max", kBadIBAN, "1.00", "x"),
         nullptr,
         "epc_iban",
         "the IBAN \"" + kBadIBAN +
             "\" is not valid (checksum or length) — a banking app would reject this GiroCode; check it "
             "against "
             "the invoice, do not change digits",
         {{"iban", kBadIBAN}}},
        {"epc name",
         "qr",
         epc(std::string(71, 'N'), kGoodIBAN, "12.50", "Invoice 42"),
         nullptr,
         "epc_name",
         "the beneficiary name has 71 characters, a GiroCode allows at most 70 — shorten it",
         {{"length", "71"}, {"max", "70"}}},
        {"epc reference",
         "qr",
         epc("Max", kGoodIBAN, "12.50", std::string(140, 'r') + "é"),
         nullptr,
         "epc_reference",
         "the reference has 141 characters, a GiroCode allows at most 140 — shorten it (invoice and customer "
         "number are enough)",
         {{"length", "141"}, {"max", "140"}}},
        {"epc amount",
         "qr",
         epc("Max", kGoodIBAN, "1000000000.00", "Invoice 42"),
         nullptr,
         "epc_amount",
         "the amount 1000000000.00 EUR exceeds the GiroCode maximum of 999999999.99 EUR",
         {{"amount", "1000000000.00"}}},
        {"capacity code128",
         "code128",
         std::string(100, 'x'),
         nullptr,
         "capacity",
         "too much data for code128: 100 characters (100 bytes), at most 80 characters of this content fit — "
         "shorten it or split it into several codes",
         {{"type", "code128"}, {"chars", "100"}, {"bytes", "100"}, {"max", "80"}}},
        {"capacity qr",
         "qr",
         std::string(3000, 'a') + "é",
         nullptr,
         "capacity",
         "too much data for qr: 3001 characters (3002 bytes), at most 2331 characters of this content fit — "
         "shorten it, split it into several codes, or use aztec, which holds more text",
         {{"type", "qr"}, {"chars", "3001"}, {"bytes", "3002"}, {"max", "2331"}}},
        {"capacity datamatrix",
         "datamatrix",
         std::string(2000, 'A'),
         nullptr,
         "capacity",
         "too much data for datamatrix: 2000 characters (2000 bytes), at most 1558 characters of this "
         "content "
         "fit — shorten it, or use qr, which holds more",
         {{"type", "datamatrix"}, {"chars", "2000"}, {"bytes", "2000"}, {"max", "1558"}}},
        {"too dense",
         "qr",
         std::string(1130, 'a'),
         [](BarcodeOptions& o) { o.Width = 0, o.Height = 0; },
         "too_dense",
         "this qr code needs 129×129 modules — too dense to scan from paper (at most 125); shorten the "
         "content "
         "or encode a link to it instead",
         {{"type", "qr"}, {"modules", "129"}, {"max", "125"}}},
        {"too small",
         "qr",
         "HELLO WORLD HELLO WORLD",
         [](BarcodeOptions& o) { o.Width = 40, o.Height = 40; },
         "too_small",
         "40×40 px is too small for this code (33 modules with quiet zone): a module would get 1.2 px; use "
         "at "
         "least 66×66 px",
         {{"width", "40"}, {"height", "40"}, {"min", "66"}}},
        {"requested size",
         "qr",
         "hello",
         [](BarcodeOptions& o) { o.Width = 100000, o.Height = 100000; },
         "image_size",
         "100000×100000 px is too large (at most 10000 px a side and 40 megapixels) — request a smaller "
         "width "
         "and height",
         {{"type", "qr"},
          {"width", "100000"},
          {"height", "100000"},
          {"max_side", "10000"},
          {"max_pixels", "40000000"}}},
        {"requested area",
         "datamatrix",
         "hello",
         [](BarcodeOptions& o) { o.Width = 8000, o.Height = 8000; },
         "image_size",
         "8000×8000 px is too large (at most 10000 px a side and 40 megapixels) — request a smaller width "
         "and "
         "height",
         {{"type", "datamatrix"},
          {"width", "8000"},
          {"height", "8000"},
          {"max_side", "10000"},
          {"max_pixels", "40000000"}}},
        {"bar code too wide",
         "code39",
         std::string(700, 'A'),
         nullptr,
         "image_size",
         "this code39 code would be 11233×150 px with its quiet zone, larger than allowed (at most 10000 px "
         "a "
         "side and 40 megapixels) — shorten the data or split it into several codes",
         {{"type", "code39"},
          {"width", "11233"},
          {"height", "150"},
          {"max_side", "10000"},
          {"max_pixels", "40000000"}}},
    };
    // Several expected numbers come from counting characters. 140 'r' plus é gives 141 characters,
    // one over the limit. 3000 'a' plus é gives 3001 characters and 3002 bytes. 1130 'a' needs 129
    // modules against a limit of 125. In the too_small case, 40 px over 33 modules gives 1.2 px,
    // and the suggested 66 is two pixels per module. In the requested-area case, 8000×8000 is 64
    // million pixels, over the 40 million limit although each side is under 10000.
    for (const Case& c : cases) {
        // Names the failing case in assertion output, since all cases share one loop.
        SCOPED_TRACE(c.name);
        // Adjustments apply on top of the type's defaults, so a case changes only the options it
        // needs and leaves the rest as Generate would use them.
        BarcodeOptions opts = DefaultOptions(c.type);
        if (c.adjust) c.adjust(opts);
        auto g = Generate(c.type, c.data, opts);
        // ASSERT stops this iteration's checks before error() is read on a success or input is
        // read on a non-input error.
        ASSERT_FALSE(g.ok());
        ASSERT_TRUE(g.error().isInput()) << g.error().message;
        EXPECT_EQ(g.error().input->Code, c.code);
        EXPECT_EQ(g.error().message, c.message);
        // The formatted message must equal what the input error itself renders, so the two cannot
        // drift apart.
        EXPECT_EQ(g.error().input->Error(), c.message);
        // The whole map is compared, so an extra or missing key fails the case.
        EXPECT_EQ(g.error().input->Params, c.params);
    }
}

// These inputs sit just inside the limits or outside the checks' reach. Examples: 70-character
// name and 140-character reference, 999999999.99 EUR, 1120 'a' at exactly 125 modules, 600 code39
// characters (700 overflow the width). Others are an amount with a comma, which is not parsed and
// so not checked, and payloads starting "BCD " or "bcd", which are not taken as GiroCodes, so
// their bad IBAN is never examined.
TEST(Generate, InputsThatPassTheChecks) {
    const struct {
        std::string type;
        std::string data;
    } cases[] = {
        {"code128", "tab\there"},
        {"aztec", "é"},
        {"code39", "CODE 39-$/+%."},
        {"itf", "0123"},
        {"ean13", "400638133393"},
        {"qr", epc("Max", kGoodIBAN, "999999999.99", "Invoice 42")},
        {"qr", epc("Max", kGoodIBAN, "12,50", "Invoice 42")},          // not a number: not checked
        {"qr", "BCD \n002\n1\nSCT\n\nMax\n" + kBadIBAN + "\nEUR1\n"},  // not a GiroCode: not examined
        {"qr", "bcd\n002\n1\nSCT\n\nMax\n" + kBadIBAN + "\nEUR1\n"},
        {"qr", epc(std::string(70, 'N'), kGoodIBAN, "1", std::string(140, 'r'))},
        {"qr", std::string(1120, 'a')},  // 125 modules
        {"code39", std::string(600, 'A')},
    };
    for (const auto& c : cases) {
        BarcodeOptions opts = DefaultOptions(c.type);
        // Gives qr cases a 1000×1000 canvas rather than the default size, so the dense 125-module
        // code is judged on content, not on pixel size.
        if (c.type == "qr") opts.Width = opts.Height = 1000;
        auto g = Generate(c.type, c.data, opts);
        // The error message is printed only on failure, because error() is read only when g is not
        // ok.
        EXPECT_TRUE(g.ok()) << c.type << " " << c.data << ": " << (g.ok() ? "" : g.error().message);
    }
}

// Control characters, NUL and the replacement character are named by code point, as four uppercase
// hex digits after U+. Printable characters, including space and an emoji outside the BMP, are
// shown literally in single quotes.
TEST(QuoteRune, ControlAndReplacementCharactersByCodePoint) {
    EXPECT_EQ(quoteRune(U'\t'), "character U+0009");
    EXPECT_EQ(quoteRune(U'\0'), "character U+0000");
    EXPECT_EQ(quoteRune(0xFFFD), "character U+FFFD");
    EXPECT_EQ(quoteRune(U'a'), "'a'");
    EXPECT_EQ(quoteRune(U' '), "' '");
    EXPECT_EQ(quoteRune(0x1F600), "'\U0001F600'");
}

TEST(QuoteText, BackslashEscapesLikeAGoQuotedString) {
    EXPECT_EQ(detail::quoteText(""), "\"\"");
    EXPECT_EQ(detail::quoteText("DE89 3704"), "\"DE89 3704\"");
    EXPECT_EQ(detail::quoteText("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(detail::quoteText("\t\n\r\a\b\f\v"), "\"\\t\\n\\r\\a\\b\\f\\v\"");
    EXPECT_EQ(detail::quoteText(std::string("\x01\x7f", 2)), "\"\\x01\\x7f\"");
    EXPECT_EQ(detail::quoteText("\xff\xc3"), "\"\\xff\\xc3\"");
    EXPECT_EQ(detail::quoteText("Grüße €"), "\"Grüße €\"");
    EXPECT_EQ(detail::quoteText("a\u00a0b\u200bc\ufeff"), "\"a\\u00a0b\\u200bc\\ufeff\"");
    EXPECT_EQ(detail::quoteText("\U000F0000"), "\"\\U000f0000\"");
}

// The reference search: plain bisection over character prefixes.
size_t bisect(std::string_view type, const std::vector<std::string>& prefixes, const BarcodeOptions& opts) {
    // Assumes one character always fits and that the full data never does, which the caller
    // asserts. Prefixes of the full length are therefore never tried.
    size_t lo = 1;
    size_t hi = prefixes.size() - 1;
    while (lo < hi) {
        // Rounding up keeps the loop moving. With lo=4 and hi=5, mid is 5; rounding down would
        // give 4 and loop forever after a success.
        const size_t mid = (lo + hi + 1) / 2;
        // prefixes[mid - 1] is the prefix of mid characters.
        if (encode(type, prefixes[mid - 1], opts).ok()) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    // The largest character count that encodes, given that fitting is monotone in prefix length.
    return lo;
}

// capacityError must find the same maximum as the reference bisection while calling the encoder at
// most maxCalls times. The mixed, Latin-1 and digit texts exercise different encoding modes.
TEST(CapacityError, SameAnswerAsPlainBisectionInFewEncoderCalls) {
    std::string mixed;
    while (mixed.size() < 4000) mixed += "Invoice 2024-0815, Müller & Söhne: 1234567890 EUR; ";
    std::string latin1;  // digits, punctuation pairs, line breaks and binary-shifted bytes
    while (latin1.size() < 5000) latin1 += "Größe: 42. ÄÖÜ, 7,5 m\r\nA-Z; ¿qué? ¡sí! ";
    std::string digits;
    // 8000 digits cycling 0 to 9.
    for (int i = 0; i < 8000; ++i) digits += static_cast<char>('0' + i % 10);
    // pdf417 is allowed 14 calls and aztec 6, against 3 or 4 for the others. One qr case ends with
    // a lower-case 'a' after 5000 upper-case letters, so the last character changes the mode.
    const struct {
        const char* type;
        std::string data;
        int level;
        int maxCalls;  // encoder calls the search may take
    } cases[] = {
        {"qr", mixed, 1, 4},
        {"qr", digits, 0, 4},
        {"qr", digits, 3, 4},
        {"qr", std::string(5000, 'A') + "a", 2, 4},
        {"datamatrix", mixed, 1, 4},
        {"datamatrix", digits, 1, 4},
        {"aztec", "Grüße " + mixed.substr(0, 3200), 1, 6},
        {"aztec", latin1, 1, 6},
        {"pdf417", mixed, 1, 14},
        {"code128", std::string(300, 'x'), 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " level " + std::to_string(c.level));
        BarcodeOptions opts = DefaultOptions(c.type);
        // The level is set on every type's options, so each case's encode calls and the reference
        // search share identical options.
        opts.QRLevel = static_cast<std::uint8_t>(c.level);
        std::vector<std::string> prefixes;  // prefixes[k-1] holds k characters
        {
            // Cuts the data at each UTF-8 character boundary, so the k-th prefix holds exactly k
            // whole characters and bytes per character vary.
            std::string_view rest = c.data;
            size_t at = 0;
            while (!rest.empty()) {
                const int size = base::decodeRune(rest).size;
                rest.remove_prefix(static_cast<size_t>(size));
                at += static_cast<size_t>(size);
                prefixes.push_back(c.data.substr(0, at));
            }
        }
        // Precondition for bisect, whose upper bound assumes the whole text does not fit.
        ASSERT_FALSE(encode(c.type, c.data, opts).ok());
        int calls = 0;
        // The predicate counts each encoder call and answers whether a prefix encodes, so the
        // search can be both checked and measured.
        const auto e = capacityError(
            c.type, c.data,
            [&](std::string_view s) {
                ++calls;
                return encode(c.type, s, opts).ok();
            },
            opts);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->Code, "capacity");
        const size_t expected = bisect(c.type, prefixes, opts);
        EXPECT_EQ(e->Params.at("max"), std::to_string(expected));
        // chars counts decoded characters, bytes counts raw bytes, so they differ whenever the
        // data holds multibyte characters.
        EXPECT_EQ(e->Params.at("chars"), std::to_string(prefixes.size()));
        EXPECT_EQ(e->Params.at("bytes"), std::to_string(c.data.size()));
        EXPECT_LE(calls, c.maxCalls);
    }
}

// No capacity error is produced when the data is a single character, or when even its first
// character fails to encode, because no useful maximum exists. upTo3 counts bytes, which for ASCII
// equals characters.
TEST(CapacityError, NothingForOneCharacterOrAnUnencodableFirstCharacter) {
    auto never = [](std::string_view) { return false; };
    auto upTo3 = [](std::string_view s) { return s.size() <= 3; };
    // One character that does not fit still yields nothing.
    EXPECT_FALSE(capacityError("qr", "é", never).has_value());
    // Two characters, but the first already fails, so there is no maximum to report.
    EXPECT_FALSE(capacityError("qr", "ab", never).has_value());
    EXPECT_FALSE(capacityError("code39", "x", upTo3).has_value());
    // Six ASCII characters, and the largest fitting prefix has 3.
    const auto e = capacityError("code39", "abcdef", upTo3);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->Error(),
              "too much data for code39: 6 characters (6 bytes), at most 3 characters of this content fit — "
              "shorten "
              "it or split it into several codes");
    // The closing advice depends on the type: pdf417 suggests qr instead of splitting.
    EXPECT_EQ(capacityError("pdf417", "abcdef", upTo3)->Error(),
              "too much data for pdf417: 6 characters (6 bytes), at most 3 characters of this content fit — "
              "shorten "
              "it, or use qr");
}

// barModules must predict the encoded image width for code39 and itf across the checksum and
// full-ASCII options, and give nothing for a 2D type such as qr.
TEST(BarModules, MatchesTheEncodedWidth) {
    const struct {
        const char* type;
        const char* data;
        bool checksum, fullASCII;
    } cases[] = {
        {"code39", "A", false, false},
        {"code39", "CODE 39", true, false},
        {"code39", "Mixed case!", false, true},
        {"code39", "a-b.c", true, true},
        {"itf", "12", false, false},
        {"itf", "0123456789", false, false},
    };
    for (const auto& c : cases) {
        BarcodeOptions opts = DefaultOptions(c.type);
        opts.IncludeChecksum = c.checksum;
        opts.FullASCIICode39 = c.fullASCII;
        auto img = encode(c.type, c.data, opts);
        ASSERT_TRUE(img.ok()) << c.data;
        // The prediction is compared with the width of the image encode returns.
        EXPECT_EQ(detail::barModules(c.type, c.data, opts), img->width()) << c.type << " " << c.data;
    }
    EXPECT_FALSE(detail::barModules("qr", "x", DefaultOptions("qr")).has_value());
}

TEST(Generate, HugeInputsEndInAClearErrorQuickly) {
    // One mebibyte of data, far beyond every type's capacity.
    const std::string letters(1 << 20, 'A');
    const std::string digits(1 << 20, '4');
    for (std::string_view type : AllTypes) {
        SCOPED_TRACE(std::string(type));
        // Numeric types get digits so they pass the digit checks and are refused for size or
        // length, not for their characters.
        const bool numeric = type == "itf" || type == "ean13" || type == "ean8" || type == "upca";
        // Processor time, so that a busy machine does not count.
        const std::clock_t start = std::clock();
        auto g = Generate(type, numeric ? digits : letters, DefaultOptions(type));
        // Clock ticks are converted to milliseconds through CLOCKS_PER_SEC.
        const double ms = double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC;
        ASSERT_FALSE(g.ok());
        ASSERT_TRUE(g.error().isInput());
        // Depending on the type, the refusal is by capacity search, by image size, or by the fixed
        // retail length.
        EXPECT_THAT(g.error().input->Code, testing::AnyOf("capacity", "image_size", "retail_length"));
        EXPECT_LT(ms, 5000);  // unoptimised and sanitised builds included; optimised: well under 100 ms
    }
}

}  // namespace
}  // namespace barcodes
