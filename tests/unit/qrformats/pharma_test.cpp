/*
 * Checks how pharmacy pack codes are recognised and split into fields. It covers the
 * data-identifier form behind kIFAHeader, the GS1 application-identifier form, bare PZN barcodes,
 * the PZN and PPN check digits and IBAN checksums. Parse hands text to the pharma parser only when
 * isPharma accepts it. parsePharma and derivePZN are also called on their own to pin down which
 * source wins. The expected maps show a PZN and its validity flag derived from whichever of ppn,
 * gtin or nhrn is present.
 */
#include <gtest/gtest.h>

#include "qrformats/qrformats.hpp"

namespace qrformats {
namespace {

const std::string kIFAHeader = std::string("[)>\x1e") + "06";
// ASCII group separator; it ends a variable-length part so the next identifier can be found.
const std::string GS = "\x1d";

TEST(Pharma, IfaPackCode) {
    // Identifiers 9N, 1T, D and S fill ppn, batch, expiry and serial; the closing record separator
    // and end-of-transmission bytes do not end up in the serial.
    const std::string text =
        kIFAHeader + "9N112718281696" + GS + "1TAB12" + GS + "D271231" + GS + "S9876XYZ\x1e\x04";
    ASSERT_TRUE(isPharma(text));
    // The PZN is the PPN without its leading "11" and its two trailing check characters:
    // 11|27182816|96.
    const FieldMap want = {{"format", "ifa"},   {"ppn", "112718281696"}, {"ppn_valid", "true"},
                           {"batch", "AB12"},   {"expiry", "271231"},    {"serial", "9876XYZ"},
                           {"pzn", "27182816"}, {"pzn_valid", "true"}};
    EXPECT_EQ(Parse(text), (Parsed{"pharma", want}));
}

TEST(Pharma, IfaLaterPartWinsAndShortGtinDoesNotFail) {
    // The unknown part "XYZ" adds no field, and of the three 1T parts the last one sets batch to
    // "B".
    const std::string text = kIFAHeader + "1TA" + GS + "XYZ" + GS + "1T" + GS + "1TB" + GS + "8P041502718";
    // A nine-digit GTIN fails its check, yet a PZN is still cut from what follows "04150"; here
    // that is only "2718", which is too short to be valid.
    const FieldMap want = {{"format", "ifa"},       {"batch", "B"},  {"gtin", "041502718"},
                           {"gtin_valid", "false"}, {"pzn", "2718"}, {"pzn_valid", "false"}};
    EXPECT_EQ(parsePharma(text), (Parsed{"pharma", want}));

    // With nothing after the prefix no pzn key is written at all, only gtin_valid.
    FieldMap bare = {{"gtin", "04150"}};
    derivePZN(bare);
    EXPECT_EQ(bare, (FieldMap{{"gtin", "04150"}, {"gtin_valid", "false"}}));
}

TEST(Pharma, Gs1PackCode) {
    const std::string text =
        "0104150271828165"
        "17271231"
        "10AB12" +
        GS + "219876XYZ";
    ASSERT_TRUE(isPharma(text));
    const FieldMap want = {{"format", "gs1"},    {"gtin", "04150271828165"}, {"gtin_valid", "true"},
                           {"expiry", "271231"}, {"batch", "AB12"},          {"serial", "9876XYZ"},
                           {"pzn", "27182816"},  {"pzn_valid", "true"}};
    EXPECT_EQ(Parse(text), (Parsed{"pharma", want}));
}

TEST(Pharma, Gs1UnknownIdentifierAndNationalNumber) {
    // Reading stops at the unknown identifier 240, and everything from there on, separator
    // included, is kept under unparsed, so the trailing 21X is not read as a serial.
    EXPECT_EQ(Parse("0104150271828165"
                    "10AB12" +
                    GS + "240XYZ" + GS + "21X"),
              (Parsed{"pharma",
                      {{"format", "gs1"},
                       {"gtin", "04150271828165"},
                       {"gtin_valid", "true"},
                       {"batch", "AB12"},
                       {"unparsed",
                        "240XYZ\x1d"
                        "21X"},
                       {"pzn", "27182816"},
                       {"pzn_valid", "true"}}}));

    // Not a German GTIN: the PZN comes from the NHRN; a cut-off expiry is kept as written.
    EXPECT_EQ(Parse(GS +
                    "0109876543210982"
                    "7101234567" +
                    GS +
                    "11250101"
                    "172501"),
              (Parsed{"pharma",
                      {{"format", "gs1"},
                       {"gtin", "09876543210982"},
                       {"gtin_valid", "true"},
                       {"nhrn", "1234567"},
                       {"production_date", "250101"},
                       {"expiry", "2501"},
                       {"pzn", "1234567"},
                       {"pzn_valid", "false"}}}));

    // With ppn, gtin and nhrn all present, the PZN is taken from the ppn.
    FieldMap ppnFirst = {{"ppn", "112718281696"}, {"gtin", "04150123456782"}, {"nhrn", "99"}};
    derivePZN(ppnFirst);
    EXPECT_EQ(ppnFirst.at("pzn"), "27182816");
}

TEST(Pharma, Recognition) {
    const std::string gtin =
        "01"
        "04150271828165";
    // A leading GS marks GS1 data, so a lone GTIN element counts; without it the digits pass only
    // if a GS or a known identifier such as 21 follows, and 99 is not one.
    EXPECT_TRUE(isPharma(GS + gtin));
    EXPECT_FALSE(isPharma(gtin));
    EXPECT_EQ(Parse(gtin).Kind, "text");
    EXPECT_TRUE(isPharma(gtin + GS));
    EXPECT_TRUE(isPharma(gtin + "21X"));
    EXPECT_FALSE(isPharma(gtin + "99X"));
    // The GTIN after 01 must be fourteen digits: a letter among them, or only twelve digits, is
    // refused.
    EXPECT_FALSE(isPharma(GS + "01"
                               "0415027182816X17"));
    EXPECT_FALSE(
        isPharma("01"
                 "041502718281"));
    EXPECT_TRUE(isPharma(kIFAHeader));
    EXPECT_FALSE(isPharma(kIFAHeader.substr(0, 5)));
    // Leading blanks are not trimmed before the pack-code check.
    EXPECT_FALSE(isPharma(" " + gtin + "21X"));
}

TEST(Pharma, PznCode39) {
    struct Case {
        const char* text;
        const char* pzn;  // nullptr: no match
        bool valid;
    };
    // The marker is a dash or "PZN" in any case, with optional colon and blanks, and blanks inside
    // the digits are dropped. Seven digits get a leading zero: 01234567 weighs to 112, which
    // leaves 2 mod 11, not 7, so it is marked invalid.
    const Case cases[] = {
        {"-1234567", "01234567", false},
        {"PZN 1234567", "01234567", false},
        {"PZN:12345678", "12345678", true},
        {"pzn - 1234 5678", "12345678", true},
        {" -27182816 ", "27182816", true},
        {"-123456", nullptr, false},
        {"-123456789", nullptr, false},
        {"12345678", nullptr, false},
        {"PZN", nullptr, false},
        {"-1234567X", nullptr, false},
    };
    for (const auto& c : cases) {
        const auto got = parsePZNBarcode(c.text);
        if (c.pzn == nullptr) {
            EXPECT_FALSE(got.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(*got,
                  (Parsed{"pharma",
                          {{"format", "pzn"}, {"pzn", c.pzn}, {"pzn_valid", c.valid ? "true" : "false"}}}))
            << c.text;
    }
}

TEST(Pharma, CheckDigits) {
    // The first seven digits are weighted 1 to 7 and the sum mod 11 must equal the eighth digit:
    // 27182816 gives 116, remainder 6.
    EXPECT_TRUE(validPZN("27182816"));
    EXPECT_TRUE(validPZN("12345678"));
    EXPECT_FALSE(validPZN("12345679"));
    EXPECT_FALSE(validPZN("1234567"));
    EXPECT_FALSE(validPZN("1234567a"));
    // Weighted sum 21 leaves remainder 10: no check digit can match.
    for (char d = '0'; d <= '9'; ++d) EXPECT_FALSE(validPZN(std::string("0000003") + d));

    // All characters before the last two are weighted by their character code from 2 upward, and
    // the sum mod 97 must equal the final two digits. For 112718281696 the sum is 3394, and 3394
    // mod 97 = 96.
    EXPECT_TRUE(validPPN("112718281696"));
    EXPECT_FALSE(validPPN("112718281697"));
    EXPECT_FALSE(validPPN("96"));
    EXPECT_FALSE(validPPN("11271828169X"));
    // Letters weigh with their character code: 'A' (65) * 2 = 130, 130 mod 97 = 33.
    EXPECT_TRUE(validPPN("A33"));
}

TEST(Iban, Checksum) {
    struct Case {
        const char* iban;
        bool valid;
    };
    // Blanks and lower case are accepted, but a dash or a tab makes the IBAN invalid; the first
    // two DE cases differ only in their last digit.
    const Case cases[] = {
        {"DE89370400440532013000", true},
        {"DE89370400440532013001", false},
        {"de89 3704 0044 0532 0130 00", true},
        {"GB82WEST12345698765432", true},
        {"gb82 west 1234 5698 7654 32", true},
        {"NO9386011117947", true},  // 15 characters
        {"NO938601111794", false},  // 14 characters
        {"DE89-370400440532013000", false},
        {"DE89370400440532013000\t", false},
        {"MT84MALT011000012345MTLCAST001S", true},
        {"XX89370400440532013000000000000000000", false},  // longer than 34
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ValidIBAN(c.iban), c.valid) << c.iban;
}

}  // namespace
}  // namespace qrformats
