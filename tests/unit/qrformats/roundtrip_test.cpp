// Round trip of every payload writer through the parser: the parser gives
// back the kind and the values that went in, after the writer's own
// normalisation (trimming, upper-cased IBAN, fixed number formats).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qrformats/qrformats.hpp"

namespace qrformats {
namespace {

// One named writer input, paired with the Parsed value the parser must return for the payload
// written from it.
template <typename Options>
struct Case {
    const char* name;
    Options options;
    Parsed expected;
};

template <typename Options, typename Writer>
void expectRoundTrip(const std::vector<Case<Options>>& cases, Writer write) {
    for (const auto& c : cases) {
        const std::string payload = write(c.options);
        SCOPED_TRACE(std::string(c.name) + ": " + payload);
        EXPECT_EQ(Parse(payload), c.expected);
    }
}

TEST(RoundTrip, Wifi) {
    // Colons, semicolons, commas, quotes and backslashes in SSID and password survive FormatWifi's
    // escaping. An empty encryption comes back as WPA, hidden appears only when the flag is set,
    // and an empty password yields no password field.
    const std::vector<Case<WifiOptions>> cases = {
        {"plain",
         {"Home", "secret", "", false},
         {"wifi", {{"encryption", "WPA"}, {"password", "secret"}, {"ssid", "Home"}}}},
        {"separators",
         {"a;b:c,d\"e\\f", "p;w:d,\"\\n=&?", "WEP", true},
         {"wifi",
          {{"encryption", "WEP"},
           {"hidden", "true"},
           {"password", "p;w:d,\"\\n=&?"},
           {"ssid", "a;b:c,d\"e\\f"}}}},
        {"trailing backslash",
         {"net\\", "pw\\", "WPA2", false},
         {"wifi", {{"encryption", "WPA2"}, {"password", "pw\\"}, {"ssid", "net\\"}}}},
        {"non-ASCII and line break",
         {"Müller & Söhne", "zwei\nZeilen", "", true},
         {"wifi",
          {{"encryption", "WPA"},
           {"hidden", "true"},
           {"password", "zwei\nZeilen"},
           {"ssid", "Müller & Söhne"}}}},
        {"open network, empty password",
         {"Café Gast", "", "nopass", false},
         {"wifi", {{"encryption", "nopass"}, {"ssid", "Café Gast"}}}},
    };
    expectRoundTrip(cases, FormatWifi);
}

TEST(RoundTrip, VCard) {
    // Every field carries separators or a line break that FormatVCard escapes and the parser
    // undoes.
    VCardOptions full;
    full.FirstName = "Jürgen";
    full.LastName = "Müller, Jr.";
    full.Organization = "Müller & Söhne; GmbH";
    full.Title = "CTO: R&D\nBerlin\\Köln";
    full.Phone = "+49 (30) 123-456";
    full.Email = "j.mueller+qr@example.com";
    full.Address = "Hauptstr. 1; Hinterhaus";
    full.City = "Berlin";
    full.Zip = "10115";
    full.Country = "Deutschland";
    full.URL = "https://example.com/a?b=1&c=2;d";

    VCardOptions firstOnly;
    firstOnly.FirstName = "Kim";

    VCardOptions cityOnly;
    cityOnly.LastName = "Doe";
    cityOnly.City = "São Paulo";

    VCardOptions crlf;
    crlf.Organization = "line one\r\nline two";

    // full_name is the first and last name joined by a space, or whichever one is set, and a card
    // with neither has none; Address comes back under street.
    const std::vector<Case<VCardOptions>> cases = {
        {"all fields with separators",
         full,
         {"vcard",
          {{"city", "Berlin"},
           {"country", "Deutschland"},
           {"email", "j.mueller+qr@example.com"},
           {"first_name", "Jürgen"},
           {"full_name", "Jürgen Müller, Jr."},
           {"last_name", "Müller, Jr."},
           {"org", "Müller & Söhne; GmbH"},
           {"phone", "+49 (30) 123-456"},
           {"street", "Hauptstr. 1; Hinterhaus"},
           {"title", "CTO: R&D\nBerlin\\Köln"},
           {"url", "https://example.com/a?b=1&c=2;d"},
           {"zip", "10115"}}}},
        {"first name only", firstOnly, {"vcard", {{"first_name", "Kim"}, {"full_name", "Kim"}}}},
        {"last name and city only",
         cityOnly,
         {"vcard", {{"city", "São Paulo"}, {"full_name", "Doe"}, {"last_name", "Doe"}}}},
        // A carriage return and line feed comes back as a line feed.
        {"CRLF in a value", crlf, {"vcard", {{"org", "line one\nline two"}}}},
    };
    expectRoundTrip(cases, FormatVCard);
}

TEST(RoundTrip, VCalendar) {
    VCalendarOptions timed;
    timed.Summary = "Review; budget, Q3 \\ 2025\nRoom B";
    timed.Description = "Agenda:\r\n1. Zahlen\n2. Müller & Söhne";
    timed.Location = "Café \"Zentral\", Wien";
    timed.StartTime = "20250301T090000";
    timed.EndTime = "20250301T103000";
    timed.TimeZone = "Europe/Berlin";
    // Written with six fixed decimals, so 48.1371539 comes back as 48.137154.
    timed.Latitude = 48.1371539;
    timed.Longitude = -11.5754;
    timed.Organizer = "Doe, \"Jane\"";
    timed.OrganizerEmail = "jane@example.com";

    VCalendarOptions allDay;
    allDay.Summary = "Feiertag";
    allDay.StartTime = "20251003";
    allDay.TimeZone = "Europe/Berlin";
    // The colon makes paramValue quote this name in the CN parameter, and the parser strips the
    // quotes again.
    allDay.Organizer = "Team: A;B";

    VCalendarOptions utc;
    utc.StartTime = "20250301T090000Z";
    utc.EndTime = "20250301T100000Z";
    utc.TimeZone = "Europe/Berlin";
    // With only an e-mail the organizer is written as a bare mailto and read back as
    // organizer_email alone.
    utc.OrganizerEmail = "x@example.org";

    const std::vector<Case<VCalendarOptions>> cases = {
        // The quote in the organizer's name comes back as an apostrophe, the
        // CRLF in the description as a line feed, coordinates with six decimals.
        {"timed event with separators",
         timed,
         {"event",
          {{"description", "Agenda:\n1. Zahlen\n2. Müller & Söhne"},
           {"end", "20250301T103000"},
           {"latitude", "48.137154"},
           {"location", "Café \"Zentral\", Wien"},
           {"longitude", "-11.575400"},
           {"organizer", "Doe, 'Jane'"},
           {"organizer_email", "jane@example.com"},
           {"start", "20250301T090000"},
           {"summary", "Review; budget, Q3 \\ 2025\nRoom B"},
           {"timezone", "Europe/Berlin"}}}},
        // A date carries no time zone; an organizer without e-mail has none.
        {"all-day event",
         allDay,
         {"event",
          {{"all_day", "true"}, {"organizer", "Team: A;B"}, {"start", "20251003"}, {"summary", "Feiertag"}}}},
        {"UTC times ignore the zone",
         utc,
         {"event",
          {{"end", "20250301T100000Z"},
           {"organizer_email", "x@example.org"},
           {"start", "20250301T090000Z"}}}},
    };
    expectRoundTrip(cases, FormatVCalendar);
}

TEST(RoundTrip, EPC) {
    // The parser adds currency EUR, prints the amount with two decimals and sets iban_valid from
    // the checksum. A zero amount, or an empty BIC, purpose or reference, leaves that field out. A
    // backslash in the name is kept because EPC lines are not escaped.
    const std::vector<Case<EPCOptions>> cases = {
        {"all fields",
         {"Müller & Söhne; GmbH: Köln", "DE89370400440532013000", "COBADEFFXXX", 12.5,
          "Invoice 42/2024, thanks!", "GDDS"},
         {"epc",
          {{"amount", "12.50"},
           {"bic", "COBADEFFXXX"},
           {"currency", "EUR"},
           {"iban", "DE89370400440532013000"},
           {"iban_valid", "true"},
           {"name", "Müller & Söhne; GmbH: Köln"},
           {"purpose", "GDDS"},
           {"reference", "Invoice 42/2024, thanks!"}}}},
        // IBAN and BIC lose spaces and letter case, texts are trimmed, the
        // amount is rounded to cents.
        {"normalised",
         {"  Red Cross  ", " de89 3704 0044 0532 0130 00 ", " cobadeff ", 1234.567, "  ref=1&x?  ", ""},
         {"epc",
          {{"amount", "1234.57"},
           {"bic", "COBADEFF"},
           {"currency", "EUR"},
           {"iban", "DE89370400440532013000"},
           {"iban_valid", "true"},
           {"name", "Red Cross"},
           {"reference", "ref=1&x?"}}}},
        {"no BIC, no amount, invalid IBAN",
         {"A\\B", "DE00123456789012345678", "", 0, "", ""},
         {"epc", {{"iban", "DE00123456789012345678"}, {"iban_valid", "false"}, {"name", "A\\B"}}}},
    };
    expectRoundTrip(cases, FormatEPC);
}

TEST(RoundTrip, Crypto) {
    // The coin is trimmed and matched in any case to a scheme, and an empty coin means bitcoin.
    // The address is trimmed, but label and message keep their blanks. The amount goes through
    // formatShortest, so 2000000 returns as 2e+06, and percent-encoding lets &, =, ?, ; and line
    // breaks come back intact.
    const std::vector<Case<CryptoOptions>> cases = {
        {"defaults to bitcoin",
         {"", "bc1qxy2kgdygjrsqtzq2n0yrf2493p83kkfjhx0wlh", 0, "", ""},
         {"crypto", {{"address", "bc1qxy2kgdygjrsqtzq2n0yrf2493p83kkfjhx0wlh"}, {"coin", "bitcoin"}}}},
        {"separators and non-ASCII",
         {" ETH ", " 0xAbC123 ", 0.5, "Coffee Shop & Co = 100% ?", "Müller & Söhne;\nline 2: a+b, c\\d"},
         {"crypto",
          {{"address", "0xAbC123"},
           {"amount", "0.5"},
           {"coin", "ethereum"},
           {"label", "Coffee Shop & Co = 100% ?"},
           {"message", "Müller & Söhne;\nline 2: a+b, c\\d"}}}},
        {"large amount in exponent form",
         {"ltc", "Labc", 2000000, " padded ", ""},
         {"crypto", {{"address", "Labc"}, {"amount", "2e+06"}, {"coin", "litecoin"}, {"label", " padded "}}}},
        {"small amount",
         {"DOGE", "Dxyz", 0.0001, "", ""},
         {"crypto", {{"address", "Dxyz"}, {"amount", "0.0001"}, {"coin", "dogecoin"}}}},
        // A coin outside the known schemes is written but reads as plain text.
        {"unknown coin", {"Monero", "4abc", 0, "", ""}, {"text", {{"text", "monero:4abc"}}}},
    };
    expectRoundTrip(cases, FormatCrypto);
}

TEST(RoundTrip, Geo) {
    // Coordinates use six fixed decimals. The query is trimmed and encoded with + for blanks and
    // %2B for a literal plus, so "1+1=2" comes back unchanged; a blank query is left out.
    const std::vector<Case<GeoOptions>> cases = {
        {"query with separators",
         {48.1371539, 11.5754, "  Café & Bar; 1+1=2? #3  "},
         {"geo",
          {{"latitude", "48.137154"}, {"longitude", "11.575400"}, {"query", "Café & Bar; 1+1=2? #3"}}}},
        {"southern hemisphere, no query",
         {-33.8688, 151.2093, ""},
         {"geo", {{"latitude", "-33.868800"}, {"longitude", "151.209300"}}}},
        {"origin, blank query",
         {0, 0, "   "},
         {"geo", {{"latitude", "0.000000"}, {"longitude", "0.000000"}}}},
    };
    expectRoundTrip(cases, FormatGeo);
}

TEST(RoundTrip, Tel) {
    // Blanks, parentheses and dashes are dropped while +, * and # stay; an empty number still
    // gives a tel payload with an empty phone.
    const std::vector<Case<TelOptions>> cases = {
        {"formatted", {" +49 (30) 123-456 "}, {"tel", {{"phone", "+4930123456"}}}},
        {"service code", {"*31#0800"}, {"tel", {{"phone", "*31#0800"}}}},
        {"empty", {""}, {"tel", {{"phone", ""}}}},
    };
    expectRoundTrip(cases, FormatTel);
}

TEST(RoundTrip, SMS) {
    // Unlike FormatTel, the SMS number keeps its parentheses and loses only blanks and dashes. The
    // message is trimmed, a blank one yields no message field, and colons in it survive because
    // only the first colon separates it from the number.
    const std::vector<Case<SMSOptions>> cases = {
        {"separators and non-ASCII",
         {" +49 (30) 123-456 ", "  Hello: world; a=b&c?\nMüller & Söhne \\ ok  "},
         {"sms", {{"message", "Hello: world; a=b&c?\nMüller & Söhne \\ ok"}, {"phone", "+49(30)123456"}}}},
        {"no message", {"12345", "   "}, {"sms", {{"phone", "12345"}}}},
    };
    expectRoundTrip(cases, FormatSMS);
}

TEST(RoundTrip, Email) {
    // The recipient is trimmed but subject and body keep their blanks. Percent-encoding brings &,
    // =, ?, % and line breaks back unchanged, and an empty subject or body is omitted.
    const std::vector<Case<EmailOptions>> cases = {
        {"separators and non-ASCII",
         {" a.b+tag@example.com ", "Re: Q&A = 50% off?", "  Grüße,\nMüller & Söhne; a\\b  "},
         {"email",
          {{"body", "  Grüße,\nMüller & Söhne; a\\b  "},
           {"subject", "Re: Q&A = 50% off?"},
           {"to", "a.b+tag@example.com"}}}},
        {"subject only",
         {"x@example.org", "Hi there", ""},
         {"email", {{"subject", "Hi there"}, {"to", "x@example.org"}}}},
        {"recipient only", {"x@example.org", "", ""}, {"email", {{"to", "x@example.org"}}}},
    };
    expectRoundTrip(cases, FormatEmail);
}

}  // namespace
}  // namespace qrformats
