/*
 * Tests the input side of barcode generation: the supported type list and each type's default
 * options, GS1 check digits and the CheckRetail verdict for retail numbers, and the InputError
 * values that Generate returns for empty data, unknown types, bad retail numbers and encoder
 * messages. One CheckRetail result is turned into an error both directly and through Generate, and
 * the two must agree on code, message and params. The last test shows how Generate trims the data
 * and what Content the image then carries.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "barcodes/barcodes.hpp"

namespace barcodes {
namespace {

using Params = std::map<std::string, std::string>;

TEST(Types, ListAndDefaults) {
    // This list, in this order, also appears word for word in the unsupported-type message and its
    // params.
    EXPECT_EQ(typeList(), "qr, datamatrix, aztec, pdf417, code128, code39, ean13, ean8, upca, itf");
    const struct {
        const char* type;
        int w, h;
    } sizes[] = {{"qr", 256, 256},    {"aztec", 256, 256},   {"datamatrix", 256, 256}, {"ean8", 320, 150},
                 {"ean13", 450, 150}, {"upca", 450, 150},    {"pdf417", 600, 200},     {"code128", 600, 150},
                 {"itf", 600, 150},   {"nonsense", 600, 150}};
    for (const auto& s : sizes) {
        const BarcodeOptions o = DefaultOptions(s.type);
        EXPECT_EQ(o.Width, s.w) << s.type;
        EXPECT_EQ(o.Height, s.h) << s.type;
    }
    const BarcodeOptions o = DefaultOptions("qr");
    EXPECT_EQ(o.QRLevel, 1);
    EXPECT_EQ(o.PDF417Security, -1);
    EXPECT_EQ(o.ForegroundColor, "black");
    EXPECT_EQ(o.BackgroundColor, "white");
    EXPECT_FALSE(o.ShowText || o.NoQuietZone || o.IncludeChecksum || o.FullASCIICode39);
}

TEST(CheckRetail, CheckDigits) {
    const struct {
        const char* digits;
        int check;
    } cases[] = {{"400638133393", 1}, {"9638507", 4}, {"03600029145", 2}, {"000000000000", 0}};
    for (const auto& c : cases) EXPECT_EQ(gs1CheckDigit(c.digits), c.check) << c.digits;
}

TEST(CheckRetail, Results) {
    const struct {
        const char* type;
        const char* data;
        bool valid;
        const char* reason;
        const char* code;
        bool added;
        int given, expected;
        int minLen, maxLen;
    } cases[] = {
        {"ean13", "400638133393", true, "", "4006381333931", true, 0, 0, 12, 13},
        {"ean13", "4006381333931", true, "", "4006381333931", false, 1, 1, 12, 13},
        {"ean13", "4006381333932", false, "checksum", "4006381333931", false, 2, 1, 12, 13},
        {"ean13", "40063813339", false, "length", "", false, 0, 0, 12, 13},
        {"ean13", "40063813339a", false, "non_digit", "", false, 0, 0, 12, 13},
        {"ean8", "9638507", true, "", "96385074", true, 0, 0, 7, 8},
        {"upca", "03600029145", true, "", "036000291452", true, 0, 0, 11, 12},
        {"qr", "anything", true, "", "anything", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.data);
        const RetailCheck r = CheckRetail(c.type, c.data);
        EXPECT_EQ(r.Valid, c.valid);
        EXPECT_EQ(r.Reason, c.reason);
        EXPECT_EQ(r.Code, c.code);
        EXPECT_EQ(r.CheckDigitAdded, c.added);
        EXPECT_EQ(r.Given, c.given);
        EXPECT_EQ(r.Expected, c.expected);
        EXPECT_EQ(r.Lengths[0], c.minLen);
        EXPECT_EQ(r.Lengths[1], c.maxLen);
    }
}

TEST(CheckRetail, InputErrors) {
    const struct {
        const char* data;
        const char* code;
        const char* message;
        Params params;
    } cases[] = {
        {"4006381333932",
         "retail_checksum",
         "invalid ean13: wrong check digit 2, expected 1 (4006381333931)",
         {{"type", "ean13"},
          {"min", "12"},
          {"max", "13"},
          {"given", "2"},
          {"expected", "1"},
          {"code", "4006381333931"}}},
        {"40063813339",
         "retail_length",
         "invalid ean13: needs 13 digits (or 12 without check digit)",
         {{"type", "ean13"}, {"min", "12"}, {"max", "13"}, {"given", "0"}, {"expected", "0"}, {"code", ""}}},
        {"4006x",
         "retail_non_digit",
         "invalid ean13: only digits are allowed",
         {{"type", "ean13"}, {"min", "12"}, {"max", "13"}, {"given", "0"}, {"expected", "0"}, {"code", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        // Directly and through Generate.
        const InputError e = CheckRetail("ean13", c.data).inputError("ean13");
        EXPECT_EQ(e.Code, c.code);
        EXPECT_EQ(e.Error(), c.message);
        EXPECT_EQ(e.Params, c.params);
        // Generate must reach the same InputError, so its message and params match the direct
        // call's.
        auto g = Generate("ean13", c.data, DefaultOptions("ean13"));
        ASSERT_FALSE(g.ok());
        EXPECT_EQ(g.error().message, c.message);
        ASSERT_TRUE(g.error().isInput());
        EXPECT_EQ(g.error().input->Params, c.params);
    }
}

TEST(Generate, RefusesEmptyAndUnknownTypes) {
    const struct {
        const char* type;
        const char* data;
        const char* code;
        const char* message;
        Params params;
    } cases[] = {
        {"qr", " \t\n\r\n  ", "empty", "data must not be empty", {}},
        {"foo", "", "empty", "data must not be empty", {}},
        {"QR",
         "hello",
         "unsupported_type",
         "unsupported barcode type: QR (supported: qr, datamatrix, aztec, pdf417, code128, code39, ean13, "
         "ean8, "
         "upca, itf)",
         {{"type", "QR"},
          {"supported", "qr, datamatrix, aztec, pdf417, code128, code39, ean13, ean8, upca, itf"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto g = Generate(c.type, c.data, DefaultOptions(c.type));
        ASSERT_FALSE(g.ok());
        ASSERT_TRUE(g.error().isInput());
        EXPECT_EQ(g.error().input->Code, c.code);
        EXPECT_EQ(g.error().message, c.message);
        EXPECT_EQ(g.error().input->Params, c.params);
    }
}

TEST(EncoderError, CutsQuotedInputAndSanitizes) {
    // The text in double quotes is cut from the encoder message and replaced by (input omitted),
    // and the params carry the same cut detail.
    const InputError quoted = encoderError("qr", "Unexpected charcode \"secret\" here");
    EXPECT_EQ(quoted.Error(), "qr cannot encode this input: Unexpected charcode (input omitted)");
    EXPECT_EQ(quoted.Params, (Params{{"type", "qr"}, {"detail", "Unexpected charcode (input omitted)"}}));
    // A byte that is not valid UTF-8, here 0xFC, becomes the replacement character U+FFFD, encoded
    // as EF BF BD.
    EXPECT_EQ(encoderError("code128", "bad byte \xfc").Error(),
              "code128 cannot encode this input: bad byte \xEF\xBF\xBD");
}

TEST(Generate, TrimsAndCompletesContent) {
    const struct {
        const char* type;
        const char* data;
        const char* content;
    } cases[] = {
        {"qr", "  hello world \n", "hello world"},
        {"ean13", " 400638133393 ", "4006381333931"},
        {"ean8", "9638507", "96385074"},
        {"upca", "03600029145", "0036000291452"},
        {"aztec", "é", "\xE9"},
    };
    for (const auto& c : cases) {
        auto g = Generate(c.type, c.data, DefaultOptions(c.type));
        ASSERT_TRUE(g.ok()) << c.type << ": " << g.error().message;
        EXPECT_EQ(g->Content(), c.content);
    }
}

}  // namespace
}  // namespace barcodes
