/*
 * Pins the exact text each payload writer produces, and the detail helpers behind them. The
 * helpers cover text escaping, parameter quoting, query percent-encoding, shortest and fixed
 * number formatting, and Unicode-aware case mapping. Every check compares against a literal
 * string, so a change in field order, separators or number form fails here even when a round trip
 * would still pass.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qrformats/detail.hpp"
#include "qrformats/qrformats.hpp"

namespace qrformats {
namespace {

TEST(FormatWifi, EscapesAndOptionalHiddenFlag) {
    // Colon, quote, backslash, semicolon and comma each get a backslash; an empty password still
    // writes "P:", and the record ends with a double semicolon.
    EXPECT_EQ(FormatWifi({"a:b", "", "", false}), "WIFI:T:WPA;S:a\\:b;P:;;");
    EXPECT_EQ(FormatWifi({"my\"net", "p\\;w,", "WEP", true}),
              "WIFI:T:WEP;S:my\\\"net;P:p\\\\\\;w\\,;H:true;;");
    EXPECT_EQ(FormatWifi({"Home", "secret", "nopass", false}), "WIFI:T:nopass;S:Home;P:secret;;");
}

TEST(FormatVCard, FullContact) {
    VCardOptions o;
    o.FirstName = "Anna";
    o.LastName = "Muster, Jr.";
    o.Organization = "ACME; Inc";
    o.Title = "Head\nof Sales";
    o.Phone = "+49 89 1234567";
    o.Email = "a@b.de";
    o.Address = "Main St 1";
    o.City = "Berlin";
    o.Zip = "10115";
    o.Country = "Germany";
    o.URL = "https://x.example/a,b";
    // N is last;first and FN is both joined by a space. ADR puts Address, City, Zip and Country
    // into slots three, four, six and seven and keeps the empty slots. Commas, semicolons and line
    // breaks are escaped, but the URL is written raw.
    EXPECT_EQ(FormatVCard(o),
              "BEGIN:VCARD\nVERSION:3.0\nN:Muster\\, Jr.;Anna\nFN:Anna Muster\\, Jr.\nORG:ACME\\; Inc\n"
              "TITLE:Head\\nof Sales\nTEL;TYPE=WORK,VOICE:+49 89 1234567\nEMAIL:a@b.de\n"
              "ADR;TYPE=WORK:;;Main St 1;Berlin;;10115;Germany\nURL:https://x.example/a,b\nEND:VCARD");
}

TEST(FormatVCard, PartialContacts) {
    VCardOptions first;
    first.FirstName = "Kim";
    // A missing half of the name leaves its side of N empty; with no fields at all only the frame
    // and the version line are written.
    EXPECT_EQ(FormatVCard(first), "BEGIN:VCARD\nVERSION:3.0\nN:;Kim\nFN:Kim\nEND:VCARD");

    VCardOptions last;
    last.LastName = "Lee";
    last.City = "Berlin";
    EXPECT_EQ(FormatVCard(last),
              "BEGIN:VCARD\nVERSION:3.0\nN:Lee;\nFN:Lee\nADR;TYPE=WORK:;;;Berlin;;;\nEND:VCARD");

    EXPECT_EQ(FormatVCard({}), "BEGIN:VCARD\nVERSION:3.0\nEND:VCARD");
}

TEST(FormatVCalendar, AllDayEventIgnoresTimeZone) {
    VCalendarOptions o;
    o.Summary = "Team, Meeting";
    o.StartTime = "20250301";
    o.EndTime = "20250302";
    o.TimeZone = "Europe/Berlin";
    // Eight-digit values get VALUE=DATE and no TZID, and the comma in the summary is escaped.
    EXPECT_EQ(FormatVCalendar(o),
              "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nSUMMARY:Team\\, Meeting\n"
              "DTSTART;VALUE=DATE:20250301\nDTEND;VALUE=DATE:20250302\nEND:VEVENT\nEND:VCALENDAR");
}

TEST(FormatVCalendar, TimedEventWithOrganizerAndPosition) {
    VCalendarOptions o;
    o.StartTime = "20250301T090000Z";
    o.EndTime = "20250301T100000";
    o.TimeZone = "Europe/Berlin";
    o.Organizer = "Harwick, \"Tobi\"";
    o.Location = "Room 1";
    o.Latitude = 48.137154;
    o.Longitude = 11.5761244;
    o.Description = "Line1\r\nLine2";
    // The Z-suffixed start is written bare while the local end gets TZID. An organizer without
    // e-mail gets the placeholder invalid:nomail, and the quotes in its name become apostrophes
    // inside the quoted CN. 11.5761244 prints as 11.576124, and CRLF becomes a single escaped \n.
    EXPECT_EQ(
        FormatVCalendar(o),
        "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nDTSTART:20250301T090000Z\n"
        "DTEND;TZID=Europe/Berlin:20250301T100000\nORGANIZER;CN=\"Harwick, 'Tobi'\":invalid:nomail\n"
        "LOCATION:Room 1\nGEO:48.137154;11.576124\nDESCRIPTION:Line1\\nLine2\nEND:VEVENT\nEND:VCALENDAR");
}

TEST(FormatVCalendar, OrganizerVariantsAndZeroPosition) {
    VCalendarOptions o;
    o.StartTime = "20250301T090000";
    o.Organizer = "Tobias";
    o.OrganizerEmail = "t@x.de";
    // A name without a colon is not quoted, and the address follows as mailto.
    EXPECT_EQ(FormatVCalendar(o),
              "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nDTSTART:20250301T090000\n"
              "ORGANIZER;CN=Tobias:mailto:t@x.de\nEND:VEVENT\nEND:VCALENDAR");

    VCalendarOptions mailOnly;
    mailOnly.OrganizerEmail = "t@x.de";
    mailOnly.Longitude = -0.5;
    // Longitude -0.5 alone is enough for a GEO line, with latitude printed as 0.000000; the empty
    // event, both coordinates zero, has none.
    EXPECT_EQ(FormatVCalendar(mailOnly),
              "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nORGANIZER:mailto:t@x.de\n"
              "GEO:0.000000;-0.500000\nEND:VEVENT\nEND:VCALENDAR");

    EXPECT_EQ(FormatVCalendar({}), "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nEND:VEVENT\nEND:VCALENDAR");
}

TEST(FormatEPC, Lines) {
    struct Case {
        EPCOptions in;
        const char* want;
    };
    // After the fixed lines BCD, 002, 1 and SCT come BIC, name, IBAN, amount, purpose, one more
    // line and the reference, and trailing empty lines are cut. The amount is rounded to cents
    // behind EUR (0.005 gives 0.01), and a zero or negative amount leaves its line empty. IBAN and
    // BIC lose blanks and are upper-cased even when invalid, so "x" becomes "X".
    const Case cases[] = {
        {{" Max Mustermann ", "de89 3704 0044 0532 0130 00", " cobadeff xxx", 12.5, "Invoice 42", ""},
         "BCD\n002\n1\nSCT\nCOBADEFFXXX\nMax Mustermann\nDE89370400440532013000\nEUR12.50\n\n\nInvoice 42"},
        {{"Name", "DE89370400440532013000", "", 0, "", ""},
         "BCD\n002\n1\nSCT\n\nName\nDE89370400440532013000"},
        {{"Name", "DE89370400440532013000", "", 12.5, "", ""},
         "BCD\n002\n1\nSCT\n\nName\nDE89370400440532013000\nEUR12.50"},
        {{"Name", "DE89370400440532013000", "", 0, "", " GDDS "},
         "BCD\n002\n1\nSCT\n\nName\nDE89370400440532013000\n\nGDDS"},
        {{"N", "x", "", 999999999.99, "", ""}, "BCD\n002\n1\nSCT\n\nN\nX\nEUR999999999.99"},
        {{"N", "x", "", 0.005, "", ""}, "BCD\n002\n1\nSCT\n\nN\nX\nEUR0.01"},
        {{"N", "x", "", -3, "", ""}, "BCD\n002\n1\nSCT\n\nN\nX"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatEPC(c.in), c.want);
}

TEST(FormatCrypto, SchemesAmountsAndQuery) {
    struct Case {
        CryptoOptions in;
        const char* want;
    };
    // An unknown coin name becomes its lower-cased scheme. The query keeps the order amount,
    // label, message, with blanks as %20, and the + in 2e+06 is sent as %2B. A blank address gives
    // an empty payload.
    const Case cases[] = {
        {{"ETH", "0xabc", 0.5, "Coffee Shop", ""}, "ethereum:0xabc?amount=0.5&label=Coffee%20Shop"},
        {{"", " bc1q ", 2000000, "", ""}, "bitcoin:bc1q?amount=2e%2B06"},
        {{"Monero", "4A", 0, "", "a+b & c/é"}, "monero:4A?message=a%2Bb%20%26%20c%2F%C3%A9"},
        {{" LTC ", "L1", 0.0001, "", ""}, "litecoin:L1?amount=0.0001"},
        {{"doge", "D1", 0, "", ""}, "dogecoin:D1"},
        {{"sol", "S1", 0, "", ""}, "solana:S1"},
        {{"btc", "B1", 1.5, " L ", "M"}, "bitcoin:B1?amount=1.5&label=%20L%20&message=M"},
        {{"bitcoin", "   ", 1, "", ""}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatCrypto(c.in), c.want);
}

TEST(FormatGeo, CoordinatesAndQuery) {
    // The query is trimmed, blanks become +, and other bytes are percent-encoded from UTF-8, so é
    // is %C3%A9.
    EXPECT_EQ(FormatGeo({48.137154, 11.576124, " Main Station "}), "geo:48.137154,11.576124?q=Main+Station");
    EXPECT_EQ(FormatGeo({52.52, 13.405, ""}), "geo:52.520000,13.405000");
    EXPECT_EQ(FormatGeo({-33.8688, 151.2093, "Café & Bar"}), "geo:-33.868800,151.209300?q=Caf%C3%A9+%26+Bar");
    EXPECT_EQ(FormatGeo({0, 0, "  "}), "geo:0.000000,0.000000");
}

TEST(FormatCommunication, TelSmsEmail) {
    // SMS appends the trimmed message after a colon without escaping, and a blank message drops
    // the colon. Email puts body before subject, percent-encodes both, and writes nothing when the
    // recipient is blank.
    EXPECT_EQ(FormatTel({" +49 (30) 123-456 "}), "tel:+4930123456");
    EXPECT_EQ(FormatSMS({"+49 (30) 123-456", " Hi there "}), "smsto:+49(30)123456:Hi there");
    EXPECT_EQ(FormatSMS({"+49 (30) 123-456", "  "}), "smsto:+49(30)123456");
    EXPECT_EQ(FormatSMS({"1", "a:b & c"}), "smsto:1:a:b & c");

    EXPECT_EQ(FormatEmail({"a@b.de", "Hi there", "Line"}), "mailto:a@b.de?body=Line&subject=Hi%20there");
    EXPECT_EQ(FormatEmail({" a@b.de ", "", ""}), "mailto:a@b.de");
    EXPECT_EQ(FormatEmail({"a@b.de", "1+1=2?", ""}), "mailto:a@b.de?subject=1%2B1%3D2%3F");
    EXPECT_EQ(FormatEmail({"a@b.de", "", "x\ny"}), "mailto:a@b.de?body=x%0Ay");
    EXPECT_EQ(FormatEmail({"  ", "s", "b"}), "");
}

TEST(WriterHelpers, EscapingAndParameterValues) {
    // CRLF and LF become \n while a lone CR is kept. paramValue quotes on a colon but not on a
    // blank, and turns double quotes into apostrophes. queryEscape keeps letters, digits and -_.~,
    // turns a blank into + and percent-encodes the rest.
    EXPECT_EQ(detail::escapeText("a\r\nb\rc\nd\\e,f;g"), "a\\nb\rc\\nd\\\\e\\,f\\;g");
    EXPECT_EQ(detail::paramValue("Tobias"), "Tobias");
    EXPECT_EQ(detail::paramValue("Doe: J"), "\"Doe: J\"");
    EXPECT_EQ(detail::paramValue("say \"hi\""), "say 'hi'");
    EXPECT_EQ(detail::queryEscape("aZ09-_.~ +/%é"), "aZ09-_.~+%2B%2F%25%C3%A9");
}

TEST(NumberFormats, ShortestRoundTrip) {
    struct Case {
        double v;
        const char* want;
    };
    // Digits are the fewest that read back to the same double. Plain notation is used for decimal
    // exponents -4 to 5 and exponent form otherwise, with at least two exponent digits: 123456.7
    // (exponent 5) stays plain, 1e6 (exponent 6) does not.
    const Case cases[] = {
        {0.5, "0.5"},
        {0.0001, "0.0001"},
        {123456, "123456"},
        {1e6, "1e+06"},
        {1.5e6, "1.5e+06"},
        {1e-5, "1e-05"},
        {1e21, "1e+21"},
        {1e100, "1e+100"},
        {123456.7, "123456.7"},
        {999999.9999, "999999.9999"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-2.5e-7, "-2.5e-07"},
        {100, "100"},
        {0.0, "0"},
        {-0.0, "-0"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {std::nan(""), "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::formatShortest(c.v), c.want) << c.v;
}

TEST(NumberFormats, FixedDecimals) {
    EXPECT_EQ(detail::formatFixed(48.137154, 6), "48.137154");
    // 0.125 and 0.375 are exact in binary, and the tie goes to the even digit: 0.12 and 0.38.
    EXPECT_EQ(detail::formatFixed(0.125, 2), "0.12");
    EXPECT_EQ(detail::formatFixed(0.375, 2), "0.38");
    EXPECT_EQ(detail::formatFixed(-0.0, 6), "-0.000000");
    // Fixed form never switches to an exponent, so the largest double prints all 309 integer
    // digits, a point and two decimals.
    EXPECT_EQ(detail::formatFixed(1e21, 6), "1000000000000000000000.000000");
    EXPECT_EQ(detail::formatFixed(-std::numeric_limits<double>::infinity(), 2), "-Inf");
    EXPECT_EQ(detail::formatFixed(1.7976931348623157e308, 2).size(), 309u + 3u);
}

TEST(TextHelpers, CaseMappingFollowsUnicode) {
    // Case mapping works on whole UTF-8 characters: ß has no single-character upper form and
    // stays, while multi-byte letters whose mapping is ASCII become that letter.
    EXPECT_EQ(detail::toUpper("de89 é ß"), "DE89 É ß");
    EXPECT_EQ(detail::toUpper("\xC5\xBF"), "S");  // long s
    EXPECT_EQ(detail::toLower("MA\xC4\xB0LTO"), "mailto");
    EXPECT_EQ(detail::toLower("A\xFF"), "a\xEF\xBF\xBD");  // invalid byte becomes U+FFFD

    // Key mapping: only what becomes ASCII changes.
    EXPECT_EQ(detail::keyLower("MA\xC4\xB0LTO \xE2\x84\xAA \xC3\x89 \xFF"), "mailto k \xC3\x89 \xFF");
    EXPECT_EQ(detail::keyUpper("\xC4\xB1" "d \xC5\xBF \xC3\xA9"), "ID S \xC3\xA9");
}

}  // namespace
}  // namespace qrformats
