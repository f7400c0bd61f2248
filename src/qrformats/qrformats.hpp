// Structured QR payloads: writers that build the payload text from an
// options record, and the parser that classifies decoded text into a kind
// with named fields (payments, contacts, events, medicine packs, ...).
//
// Nothing here fails or throws: writers always return a text (empty for a
// missing essential field), the parser always returns a classification.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qrformats {

// ---------------------------------------------------------------------------
// Writers. A missing text argument is the empty string, a missing number 0.

struct WifiOptions {
    std::string SSID;
    std::string Password;
    std::string Encryption;  // empty means "WPA"
    bool Hidden = false;
};

struct VCardOptions {
    std::string FirstName;
    std::string LastName;
    std::string Organization;
    std::string Title;
    std::string Phone;
    std::string Email;
    std::string Address;
    std::string City;
    std::string Zip;
    std::string Country;
    std::string URL;
};

struct VCalendarOptions {
    std::string Summary;
    std::string Description;
    std::string Location;
    std::string StartTime;  // YYYYMMDD, YYYYMMDDTHHMMSS or YYYYMMDDTHHMMSSZ
    std::string EndTime;
    std::string TimeZone;  // e.g. Europe/Berlin
    double Latitude = 0;
    double Longitude = 0;
    std::string Organizer;
    std::string OrganizerEmail;
};

struct EPCOptions {
    std::string Name;
    std::string IBAN;
    std::string BIC;
    double Amount = 0;  // euros; 0 leaves the amount out
    std::string Reference;
    std::string Purpose;
};

struct CryptoOptions {
    std::string Coin;  // empty means bitcoin; btc, eth, sol, doge, ltc are expanded
    std::string Address;
    double Amount = 0;
    std::string Label;
    std::string Message;
};

struct GeoOptions {
    double Latitude = 0;
    double Longitude = 0;
    std::string Query;
};

struct TelOptions {
    std::string PhoneNumber;
};

struct SMSOptions {
    std::string PhoneNumber;
    std::string Message;
};

struct EmailOptions {
    std::string To;
    std::string Subject;
    std::string Body;
};

std::string FormatWifi(const WifiOptions& o);
std::string FormatVCard(const VCardOptions& o);
std::string FormatVCalendar(const VCalendarOptions& o);
std::string FormatEPC(const EPCOptions& o);
std::string FormatCrypto(const CryptoOptions& o);  // empty when Address is blank
std::string FormatGeo(const GeoOptions& o);
std::string FormatTel(const TelOptions& o);
std::string FormatSMS(const SMSOptions& o);
std::string FormatEmail(const EmailOptions& o);  // empty when To is blank

// ---------------------------------------------------------------------------
// Parser.

// A classified payload. Kind is one of "pharma", "epc", "wifi", "vcard",
// "event", "geo", "tel", "sms", "email", "url", "crypto", "text". Fields
// holds the named values of that kind, ordered by name (as a JSON object
// encoder writes them).
struct Parsed {
    std::string Kind;
    std::map<std::string, std::string> Fields;

    bool operator==(const Parsed&) const = default;
};

// Classifies decoded text. Never fails; unknown content is kind "text".
Parsed Parse(std::string_view text);

// ---------------------------------------------------------------------------
// Medicine pack codes (IFA and GS1 Data Matrix texts, Code 39 PZN) and the
// IBAN checksum.

using FieldMap = std::map<std::string, std::string>;

// True for an IFA text (ISO/IEC 15434 header "[)>" RS "06") or a GS1 element
// string that starts with a GTIN and carries more data. Looks at the text as
// decoded, without trimming.
bool isPharma(std::string_view text);

// Splits a pack text into kind "pharma" fields (format, ppn, gtin, batch,
// expiry, serial, ..., pzn and the validity flags).
Parsed parsePharma(std::string_view text);

// Fill fields from an IFA text (header optional) or a GS1 element string.
void parseIFA(std::string_view text, FieldMap& fields);
void parseGS1(std::string_view text, FieldMap& fields);

// Adds ppn_valid, gtin_valid, pzn and pzn_valid from what the fields hold.
void derivePZN(FieldMap& fields);

bool validPZN(std::string_view pzn);
bool validPPN(std::string_view ppn);

// Recognises a Code 39 PZN text ("-1234567", "PZN 12345678", ...); nullopt
// when the text is not one.
std::optional<Parsed> parsePZNBarcode(std::string_view text);

// ISO 13616 IBAN check (mod 97 over the letter-expanded text). Spaces and
// letter case do not matter; the length must be 15 to 34 characters.
bool ValidIBAN(std::string_view iban);

}  // namespace qrformats
