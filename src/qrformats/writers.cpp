// Payload writers: each turns one options record into the text a QR code
// carries. Multi-line payloads use single line feeds.
#include <string>

#include "base/utf8.hpp"
#include "qrformats/detail.hpp"
#include "qrformats/qrformats.hpp"

namespace qrformats {

namespace detail {

// Adds a backslash before each backslash, semicolon, colon, comma and double quote. Backslashes
// are escaped first, because a later pass would otherwise double the backslashes the other passes
// add. For example, "a;b" must become "a\;b", not "a\\;b".
std::string escapeWifi(std::string_view s) {
    std::string out = replaceAll(s, "\\", "\\\\");
    out = replaceAll(out, ";", "\\;");
    out = replaceAll(out, ":", "\\:");
    out = replaceAll(out, ",", "\\,");
    out = replaceAll(out, "\"", "\\\"");
    return out;
}

// Escapes property text for the vCard and calendar writers. Backslash, comma and semicolon each
// get a backslash in front, and each line break (CRLF or a lone LF) becomes the two characters
// backslash and 'n'. A lone CR is copied unchanged. For example, "a,b" CRLF "c" becomes "a\,b\nc".
std::string escapeText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case ',':
                out += "\\,";
                break;
            case ';':
                out += "\\;";
                break;
            case '\r':
                // CRLF counts as one break: the extra increment skips the LF, so the pair yields
                // one "\n" instead of two.
                if (i + 1 < s.size() && s[i + 1] == '\n') {
                    out += "\\n";
                    ++i;
                } else {
                    out += c;
                }
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Prepares a parameter value such as the organizer's CN. Double quotes become single quotes,
// because a quoted value cannot contain them. The value is then wrapped in quotes only if it holds
// a colon, semicolon or comma. "Smith, J." comes back quoted; "Bob" stays bare.
std::string paramValue(std::string_view v) {
    std::string out = replaceAll(v, "\"", "'");
    if (out.find_first_of(":;,") != std::string::npos) out = "\"" + out + "\"";
    return out;
}

// Appends one date-time property line, or nothing when value is empty. An 8-character value is
// treated as a date and gets VALUE=DATE. A value ending in 'Z' gets a plain colon even when a
// timezone is set. Any other value gets TZID only when timezone is non-empty. For example,
// property DTSTART with a 15-character local time and timezone X gives "DTSTART;TZID=X:" followed
// by the value.
void writeDateTime(std::string& b, std::string_view property, std::string_view value,
                   std::string_view timezone) {
    if (value.empty()) return;
    b += property;
    if (value.size() == 8) {
        b += ";VALUE=DATE:";
    } else if (!timezone.empty() && value.back() != 'Z') {
        b += ";TZID=";
        b += timezone;
        b += ':';
    } else {
        b += ':';
    }
    b += value;
    b += '\n';
}

}  // namespace detail

using namespace detail;

// An empty encryption type falls back to WPA, and the type is written unescaped. The hidden flag
// adds "H:true;". The final ';' then closes the record with a double semicolon.
std::string FormatWifi(const WifiOptions& o) {
    std::string out = "WIFI:T:";
    out += o.Encryption.empty() ? std::string("WPA") : o.Encryption;
    out += ";S:";
    out += escapeWifi(o.SSID);
    out += ";P:";
    out += escapeWifi(o.Password);
    out += ';';
    if (o.Hidden) out += "H:true;";
    out += ';';
    return out;
}

// N holds last and first name separated by ';'. FN joins them with a space and trims, so a missing
// first or last name leaves no stray space. Phone, email and URL are copied without escaping. ADR
// is written when any of its four parts is set, with its other slots left empty.
std::string FormatVCard(const VCardOptions& o) {
    std::string b = "BEGIN:VCARD\nVERSION:3.0\n";
    if (!o.LastName.empty() || !o.FirstName.empty()) {
        b += "N:" + escapeText(o.LastName) + ";" + escapeText(o.FirstName) + "\n";
        b += "FN:" + escapeText(base::trimSpace(o.FirstName + " " + o.LastName)) + "\n";
    }
    if (!o.Organization.empty()) b += "ORG:" + escapeText(o.Organization) + "\n";
    if (!o.Title.empty()) b += "TITLE:" + escapeText(o.Title) + "\n";
    if (!o.Phone.empty()) b += "TEL;TYPE=WORK,VOICE:" + o.Phone + "\n";
    if (!o.Email.empty()) b += "EMAIL:" + o.Email + "\n";
    if (!o.Address.empty() || !o.City.empty() || !o.Zip.empty() || !o.Country.empty()) {
        b += "ADR;TYPE=WORK:;;" + escapeText(o.Address) + ";" + escapeText(o.City) + ";;" +
             escapeText(o.Zip) + ";" + escapeText(o.Country) + "\n";
    }
    if (!o.URL.empty()) b += "URL:" + o.URL + "\n";
    b += "END:VCARD";
    return b;
}

// Start and end lines are written by writeDateTime and dropped when empty. ORGANIZER needs a value
// after the colon, so a name without an email gets the placeholder "invalid:nomail".
std::string FormatVCalendar(const VCalendarOptions& o) {
    std::string b = "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\n";
    if (!o.Summary.empty()) b += "SUMMARY:" + escapeText(o.Summary) + "\n";
    writeDateTime(b, "DTSTART", o.StartTime, o.TimeZone);
    writeDateTime(b, "DTEND", o.EndTime, o.TimeZone);
    if (!o.Organizer.empty() || !o.OrganizerEmail.empty()) {
        b += "ORGANIZER";
        if (!o.Organizer.empty()) b += ";CN=" + paramValue(o.Organizer);
        if (!o.OrganizerEmail.empty()) {
            b += ":mailto:" + o.OrganizerEmail + "\n";
        } else {
            b += ":invalid:nomail\n";
        }
    }
    if (!o.Location.empty()) b += "LOCATION:" + escapeText(o.Location) + "\n";
    // GEO is skipped only when both coordinates are exactly zero, so a point on the equator with a
    // non-zero longitude is still written.
    if (o.Latitude != 0 || o.Longitude != 0) {
        b += "GEO:" + formatFixed(o.Latitude, 6) + ";" + formatFixed(o.Longitude, 6) + "\n";
    }
    if (!o.Description.empty()) b += "DESCRIPTION:" + escapeText(o.Description) + "\n";
    b += "END:VEVENT\nEND:VCALENDAR";
    return b;
}

std::string FormatEPC(const EPCOptions& o) {
    const std::string iban = toUpper(removeChars(base::trimSpace(o.IBAN), " "));
    const std::string bic = toUpper(removeChars(base::trimSpace(o.BIC), " "));
    // A non-positive amount leaves its line empty; otherwise "EUR" is followed by the amount with
    // two decimals, e.g. 12.5 gives "EUR12.50".
    const std::string amount = o.Amount > 0 ? "EUR" + formatFixed(o.Amount, 2) : std::string();
    // The eleven lines keep fixed positions. Empty fields stay as empty lines, so every later
    // field keeps its place; the tenth line is always empty.
    const std::string lines[] = {
        "BCD",
        "002",
        "1",
        "SCT",
        bic,
        base::trimSpace(o.Name),
        iban,
        amount,
        base::trimSpace(o.Purpose),
        "",
        base::trimSpace(o.Reference),
    };
    // After the loop, every trailing newline is removed, which also drops trailing empty fields.
    // With no purpose and no reference, the text ends with the amount line.
    std::string b;
    for (const auto& line : lines) {
        b += line;
        b += '\n';
    }
    while (!b.empty() && b.back() == '\n') b.pop_back();
    return b;
}

// A few short tickers map to full scheme names, and an empty coin means bitcoin. Any other coin is
// used lowercased as the scheme. A blank address yields an empty string instead of a URI.
std::string FormatCrypto(const CryptoOptions& o) {
    std::string coin = toLower(base::trimSpace(o.Coin));
    if (coin.empty() || coin == "btc") {
        coin = "bitcoin";
    } else if (coin == "eth") {
        coin = "ethereum";
    } else if (coin == "sol") {
        coin = "solana";
    } else if (coin == "doge") {
        coin = "dogecoin";
    } else if (coin == "ltc") {
        coin = "litecoin";
    }
    const std::string address = base::trimSpace(o.Address);
    if (address.empty()) return {};

    std::vector<std::pair<std::string, std::string>> params;
    // Parameters keep the order amount, label, message. Every '+' in the encoded query is then
    // replaced by "%20".
    if (o.Amount > 0) params.emplace_back("amount", formatShortest(o.Amount));
    if (!o.Label.empty()) params.emplace_back("label", o.Label);
    if (!o.Message.empty()) params.emplace_back("message", o.Message);
    const std::string query = replaceAll(encodeQuery(std::move(params)), "+", "%20");

    std::string out = coin + ":" + address;
    if (!query.empty()) out += "?" + query;
    return out;
}

std::string FormatGeo(const GeoOptions& o) {
    std::string out = "geo:" + formatFixed(o.Latitude, 6) + "," + formatFixed(o.Longitude, 6);
    const std::string query = base::trimSpace(o.Query);
    // The query is trimmed, escaped and appended only when it is non-blank; the coordinates always
    // get six decimals.
    if (!query.empty()) out += "?q=" + queryEscape(query);
    return out;
}

std::string FormatTel(const TelOptions& o) {
    // Spaces, hyphens and parentheses are removed, so " (01) 23-45 " becomes "tel:012345".
    return "tel:" + removeChars(base::trimSpace(o.PhoneNumber), " -()");
}

std::string FormatSMS(const SMSOptions& o) {
    // Only spaces and hyphens are removed here, unlike FormatTel. The message is trimmed but not
    // escaped, and it is dropped together with its colon when blank.
    const std::string number = removeChars(base::trimSpace(o.PhoneNumber), " -");
    const std::string message = base::trimSpace(o.Message);
    if (message.empty()) return "smsto:" + number;
    return "smsto:" + number + ":" + message;
}

std::string FormatEmail(const EmailOptions& o) {
    const std::string to = base::trimSpace(o.To);
    // A blank recipient yields an empty string; subject and body become a query only when at least
    // one of them is set.
    if (to.empty()) return {};
    std::vector<std::pair<std::string, std::string>> params;
    if (!o.Subject.empty()) params.emplace_back("subject", o.Subject);
    if (!o.Body.empty()) params.emplace_back("body", o.Body);
    const std::string query = replaceAll(encodeQuery(std::move(params)), "+", "%20");
    if (query.empty()) return "mailto:" + to;
    return "mailto:" + to + "?" + query;
}

}  // namespace qrformats
