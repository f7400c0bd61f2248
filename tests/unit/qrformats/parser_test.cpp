/*
 * Checks that Parse sorts scanned QR text into a kind with named fields. A table of short inputs
 * for payments, Wi-Fi, geo, phone, SMS, mail, crypto and pharma codes runs through one
 * parameterized test. It is followed by vCard and calendar event cases, two of which feed the
 * output of FormatVCard and FormatVCalendar back into Parse. The last tests call the content-line,
 * parameter, split and unescape helpers in detail directly. PrintTo overloads make gtest show a
 * failing case by its kind and fields and by its table name.
 */
#include <gtest/gtest.h>

#include "qrformats/detail.hpp"
#include "qrformats/qrformats.hpp"

namespace qrformats {

// Readable failure output for classified payloads.
void PrintTo(const Parsed& p, std::ostream* os) {
    *os << p.Kind << " {";
    // Each value goes through PrintToString, so line breaks and quotes inside a value show escaped
    // rather than breaking the output.
    for (const auto& [k, v] : p.Fields) *os << k << "=" << testing::PrintToString(v) << " ";
    *os << "}";
}

namespace {

// want holds the expected kind and its whole field map, so a missing field and an extra one both
// fail the comparison.
struct ParseCase {
    const char* name;
    std::string text;
    Parsed want;
};

// gtest prints the parameter through this overload, so a failing row shows its name and not the
// raw input bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseTable : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, Fields) {
    const ParseCase& c = GetParam();
    // Parsed is compared whole, so field names, values and which fields are absent all matter.
    EXPECT_EQ(Parse(c.text), c.want) << c.name;
}

// The amount line EUR12.50 is expected to split into currency EUR and amount 12.50; the two empty
// lines produce no field, and the free text on the last line becomes the reference.
const std::string kEPC =
    "BCD\n002\n1\nSCT\nCOBADEFFXXX\nMax Mustermann\nDE89370400440532013000\nEUR12.50\n\n\nInvoice 42";
// Shared by kEPC and its CRLF copy, so the line-ending style must not change any field.
const FieldMap kEPCFields = {
    {"bic", "COBADEFFXXX"},     {"name", "Max Mustermann"}, {"iban", "DE89370400440532013000"},
    {"iban_valid", "true"},     {"currency", "EUR"},        {"amount", "12.50"},
    {"reference", "Invoice 42"}};

// Puts a carriage return before every line feed, e.g. "a\nb" becomes "a\r\nb"; text that already
// holds "\r\n" would get a second carriage return.
std::string crlf(std::string s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Rows pin down edge rules: plain text keeps its spaces while URLs are trimmed; the payment tag
// must be exactly BCD followed by a line break; a filled structured reference wins and the line
// after it is ignored; a bad percent escape drops a geo or SMS value but leaves mailto values raw;
// an unknown scheme falls back to text.
const ParseCase kCases[] = {
    {"empty", "", {"text", {{"text", ""}}}},
    {"plain text keeps spaces", "  hello  ", {"text", {{"text", "  hello  "}}}},
    {"url trimmed", "  https://example.com/x  ", {"url", {{"url", "https://example.com/x"}}}},
    {"url upper case", "HTTP://EXAMPLE.COM", {"url", {{"url", "HTTP://EXAMPLE.COM"}}}},

    {"epc", kEPC, {"epc", kEPCFields}},
    {"epc crlf", crlf(kEPC), {"epc", kEPCFields}},
    {"epc bad iban, bare currency",
     "BCD\n002\n1\nSCT\n\nName\nDE89370400440532013001\nEUR",
     {"epc", {{"name", "Name"}, {"iban", "DE89370400440532013001"}, {"iban_valid", "false"}}}},
    {"epc without iban", "BCD\n002\n1\nSCT\n\nName", {"epc", {{"name", "Name"}}}},
    {"epc structured reference wins",
     "BCD\n002\n2\nSCT\nBIC\nN\n DE89370400440532013000 \nEUR1\nGDDS\nRF18539007547034\nIgnored\nThanks",
     {"epc",
      {{"bic", "BIC"},
       {"name", "N"},
       {"iban", "DE89370400440532013000"},
       {"iban_valid", "true"},
       {"currency", "EUR"},
       {"amount", "1"},
       {"purpose", "GDDS"},
       {"reference", "RF18539007547034"},
       {"note", "Thanks"}}}},
    {"epc tag is case sensitive", "bcd\n002", {"text", {{"text", "bcd\n002"}}}},
    {"epc tag needs line break", "BCD \n002", {"text", {{"text", "BCD \n002"}}}},

    {"wifi",
     "wifi:S:Home;T:WPA;P:pa\\;ss;H:TRUE;;",
     {"wifi", {{"ssid", "Home"}, {"encryption", "WPA"}, {"password", "pa;ss"}, {"hidden", "true"}}}},
    {"wifi written", "WIFI:T:nopass;S:a\\:b;P:;;", {"wifi", {{"encryption", "nopass"}, {"ssid", "a:b"}}}},
    {"wifi key with long s", "WIFI:\xC5\xBF:x;;", {"wifi", {{"ssid", "x"}}}},
    {"wifi hidden false, lower keys", "WIFI:s:x;h:false;junk;;", {"wifi", {{"ssid", "x"}}}},

    {"geo with uri parameter", "geo:48.1,11.5;u=35", {"geo", {{"latitude", "48.1"}, {"longitude", "11.5"}}}},
    {"geo with query and altitude",
     "GEO:48.1, 11.5 ,500?q=Main+Station",
     {"geo", {{"latitude", "48.1"}, {"longitude", "11.5"}, {"query", "Main Station"}}}},
    {"geo first q of several",
     "geo:1,2?x=1&q=%C3%A9&q=b",
     {"geo", {{"latitude", "1"}, {"longitude", "2"}, {"query", "é"}}}},
    {"geo bad escape drops query", "geo:1,2?q=a%zz", {"geo", {{"latitude", "1"}, {"longitude", "2"}}}},
    {"geo semicolon drops query", "geo:1,2?q=a;b", {"geo", {{"latitude", "1"}, {"longitude", "2"}}}},
    {"geo bad pair elsewhere drops query",
     "geo:1,2?q=a&x=%2",
     {"geo", {{"latitude", "1"}, {"longitude", "2"}}}},
    {"geo empty coordinates kept", "geo:,", {"geo", {{"latitude", ""}, {"longitude", ""}}}},
    {"geo single number", "geo:abc", {"geo", {}}},

    {"tel empty", "Tel:", {"tel", {{"phone", ""}}}},
    {"tel", "tel:+49 30 1234", {"tel", {{"phone", "+49 30 1234"}}}},

    {"smsto", "SMSTO:12345:Hello: world", {"sms", {{"phone", "12345"}, {"message", "Hello: world"}}}},
    {"smsto number only", "smsto:12345", {"sms", {{"phone", "12345"}}}},
    {"sms body", "sms:+4912?body=Hi+there%21", {"sms", {{"phone", "+4912"}, {"message", "Hi there!"}}}},
    {"sms malformed body", "sms:+4912?body=%zz", {"sms", {{"phone", "+4912"}}}},

    {"mailto",
     "MAILTO:a%40b.de?SUBJECT=Hi%20there&Body=1+1&x=y",
     {"email", {{"to", "a@b.de"}, {"subject", "Hi there"}, {"body", "1+1"}}}},
    {"mailto bad escape kept raw",
     "mailto:a%zz?subject=%zz",
     {"email", {{"to", "a%zz"}, {"subject", "%zz"}}}},
    {"mailto address only", "mailto:a@b.de", {"email", {{"to", "a@b.de"}}}},

    {"crypto",
     "BITCOIN:abc?amount=1.5&foo=x",
     {"crypto", {{"coin", "bitcoin"}, {"address", "abc"}, {"amount", "1.5"}}}},
    {"crypto label and message",
     "ethereum:0xabc?Label=Coffee%20Shop&message=a+b",
     {"crypto", {{"coin", "ethereum"}, {"address", "0xabc"}, {"label", "Coffee Shop"}, {"message", "a+b"}}}},
    {"crypto coin only", "litecoin:", {"crypto", {{"coin", "litecoin"}}}},
    {"crypto unknown scheme", "monero:abc", {"text", {{"text", "monero:abc"}}}},

    {"pzn code", " -1234567 ", {"pharma", {{"format", "pzn"}, {"pzn", "01234567"}, {"pzn_valid", "false"}}}},
};

// ValuesIn takes the array's length from its type, so a row added to kCases becomes a test with no
// other change.
INSTANTIATE_TEST_SUITE_P(Kinds, ParseTable, testing::ValuesIn(kCases));

TEST(ParseVCard, WriterOutputRoundTrips) {
    VCardOptions o;
    o.FirstName = "Anna";
    // The comma, semicolon and line break in these values must survive the writer's escaping and
    // the parser's unescaping.
    o.LastName = "Muster, Jr.";
    o.Organization = "ACME; Inc";
    o.Title = "Head\nof Sales";
    o.Phone = "+49 89 1234567";
    o.Email = "a@b.de";
    o.Address = "Main St 1";
    o.City = "Berlin";
    o.Zip = "10115";
    o.Country = "Germany";
    o.URL = "https://x.example";
    // full_name is expected to be the first name, a space and the last name, with the comma inside
    // the last name kept.
    const FieldMap want = {{"last_name", "Muster, Jr."},
                           {"first_name", "Anna"},
                           {"full_name", "Anna Muster, Jr."},
                           {"org", "ACME; Inc"},
                           {"title", "Head\nof Sales"},
                           {"phone", "+49 89 1234567"},
                           {"email", "a@b.de"},
                           {"street", "Main St 1"},
                           {"city", "Berlin"},
                           {"zip", "10115"},
                           {"country", "Germany"},
                           {"url", "https://x.example"}};
    EXPECT_EQ(Parse(FormatVCard(o)), (Parsed{"vcard", want}));
}

TEST(ParseVCard, FoldedLinesGroupsAndRepeats) {
    // The line after FN starts with two spaces and continues it; one space is removed on joining,
    // which leaves Very Long Name. The begin line is lower-case, TEL carries a parameter, one TEL
    // is empty and EMAIL has a group prefix.
    const std::string text =
        "begin:vcard\r\nVERSION:3.0\r\nFN:Very Long\r\n  Name\r\nTEL;TYPE=CELL:+1 555\r\nTEL:\r\n"
        "item1.EMAIL:x@y\r\nADR:;;Street 1;Town;Region;12345;Land\r\nN:Solo\r\nEND:VCARD";
    // No email is expected from the grouped EMAIL line, the empty TEL does not replace the first
    // phone, and N with a single part gives only last_name.
    const FieldMap want = {{"full_name", "Very Long Name"},
                           {"phone", "+1 555"},
                           {"street", "Street 1"},
                           {"city", "Town"},
                           {"region", "Region"},
                           {"zip", "12345"},
                           {"country", "Land"},
                           {"last_name", "Solo"}};
    EXPECT_EQ(Parse(text), (Parsed{"vcard", want}));
}

TEST(ParseEvent, QuotedColonsParametersAndGeo) {
    // CN is quoted and holds a colon, so name and value must split at the first colon outside
    // quotes. The DTEND time zone is quoted and is the one expected, and GEO separates latitude
    // from longitude with a semicolon.
    const std::string text =
        "BEGIN:VEVENT\nORGANIZER;CN=\"Doe: J\";ROLE=CHAIR:MAILTO:j@x.org\n"
        "DTSTART;TZID=Europe/Berlin:20250301T090000\nDTEND;TZID=\"America/New_York\":20250301T100000\n"
        "GEO:48.1;11.5\nSUMMARY:A\\, B\nLOCATION:Room\\n1\nDESCRIPTION:d\nEND:VEVENT";
    const FieldMap want = {{"organizer", "Doe: J"},
                           {"organizer_email", "j@x.org"},
                           {"start", "20250301T090000"},
                           {"end", "20250301T100000"},
                           {"timezone", "America/New_York"},
                           {"latitude", "48.1"},
                           {"longitude", "11.5"},
                           {"summary", "A, B"},
                           {"location", "Room\n1"},
                           {"description", "d"}};
    EXPECT_EQ(Parse(text), (Parsed{"event", want}));
}

TEST(ParseEvent, AllDayAndEdgeValues) {
    // A lower-case VALUE=date still marks the event all-day, and the seven-digit date is passed
    // through as it stands.
    EXPECT_EQ(Parse("BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART;VALUE=date:2025030\nEND:VEVENT"),
              (Parsed{"event", {{"start", "2025030"}, {"all_day", "true"}}}));
    // A date with no time part also marks all_day; GEO with an empty pair gives two empty
    // coordinates, while an organizer of just mailto: gives no field.
    EXPECT_EQ(
        Parse("BEGIN:VEVENT\nDTEND:20250302\nGEO:;\nORGANIZER:mailto:"),
        (Parsed{"event", {{"end", "20250302"}, {"all_day", "true"}, {"latitude", ""}, {"longitude", ""}}}));
    // A GEO value without a semicolon gives no coordinates, and a start time that has a time part
    // is not all-day.
    EXPECT_EQ(Parse("BEGIN:VEVENT\nDTSTART:20250301T090000\nGEO:48.1"),
              (Parsed{"event", {{"start", "20250301T090000"}}}));

    VCalendarOptions o;
    o.Summary = "Launch";
    o.StartTime = "20250301T090000";
    o.TimeZone = "Europe/Berlin";
    o.Organizer = "Harwick, Tobias";
    o.Latitude = 52.52;
    o.Longitude = 13.405;
    // Coordinates come back with six decimals, e.g. 52.52 as 52.520000, and the comma in the
    // organizer survives the round trip.
    EXPECT_EQ(Parse(FormatVCalendar(o)), (Parsed{"event",
                                                 {{"summary", "Launch"},
                                                  {"start", "20250301T090000"},
                                                  {"timezone", "Europe/Berlin"},
                                                  {"organizer", "Harwick, Tobias"},
                                                  {"latitude", "52.520000"},
                                                  {"longitude", "13.405000"}}}));
}

TEST(ParserHelpers, ContentLines) {
    const auto lines =
        detail::contentLines("A;X=\"p:q\";Y=1:v:w\n no colon\nno colon\r\n\tB:1\n grp.c;T=x:val");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].name, "A");
    EXPECT_EQ(lines[0].params, "X=\"p:q\";Y=1");
    EXPECT_EQ(lines[0].value, "v:wno colon");
    EXPECT_EQ(lines[1].name, "NO COLONB");
    EXPECT_EQ(lines[1].value, "1grp.c;T=x:val");

    // A leading space on the very first line has nothing to continue, so it stays in the name.
    const auto first = detail::contentLines(" X:1\nY;A:2");
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].name, " X");
    EXPECT_EQ(first[1].name, "Y");
    EXPECT_EQ(first[1].params, "A");
}

TEST(ParserHelpers, ParamSplitAndUnescape) {
    // Names match without regard to case and surrounding quotes are removed; a semicolon inside
    // quotes does not split parameters.
    EXPECT_EQ(detail::param("CN=\"a;b\";tzid=\"Europe/Berlin\"", "TZID"), "Europe/Berlin");
    EXPECT_EQ(detail::param("CN=\"a;b\";TZID=x", "cn"), "a;b");
    // The first matching name wins even without an '=', so a bare VALUE ahead of VALUE=DATE gives
    // an empty string.
    EXPECT_EQ(detail::param("VALUE;VALUE=DATE", "VALUE"), "");
    EXPECT_EQ(detail::param("", "CN"), "");

    using V = std::vector<std::string>;
    // Empty input still yields one empty part, and a trailing separator adds one more. A backslash
    // stops the next character from splitting and stays in the part; an escaped backslash lets the
    // following separator split.
    EXPECT_EQ(detail::splitEscaped("", ';'), V{""});
    EXPECT_EQ(detail::splitEscaped("a\\;b;c;", ';'), (V{"a\\;b", "c", ""}));
    EXPECT_EQ(detail::splitEscaped("a\\\\;b\\", ';'), (V{"a\\\\", "b\\"}));

    EXPECT_EQ(detail::unescapeBackslash("a\\nb\\Nc\\,d\\\\e\\"), "a\nb\nc,d\\e\\");
    // The first separator outside double quotes is found, here at index 5 after the quoted "a:b";
    // an unclosed quote hides every later separator and gives -1.
    EXPECT_EQ(detail::indexUnquoted("\"a:b\":c", ':'), 5);
    EXPECT_EQ(detail::indexUnquoted("\"a:b", ':'), -1);
}

}  // namespace
}  // namespace qrformats
