// The nine payload QR tools: each fills its writer's options from the
// arguments, writes the payload text and hands it to the generate pipeline.
#include "qrformats/qrformats.hpp"
#include "tools/tools.hpp"

namespace tools {
namespace {

using mcp::Json;

// One own property of a payload tool.
struct Prop {
    // Becomes the key in the properties object; a name that matches a common property replaces
    // that property's schema.
    const char* name;
    // A JSON Schema type name such as string, number or boolean; it goes into the schema only, and
    // the fill overload used by the read function decides which values are actually accepted.
    const char* type;
    const char* description;
};

// Builds in layers: the common properties, then the tool's own properties, then extra, so extra
// can attach defaults or enums to properties created just before it.
Json schemaFor(std::initializer_list<Prop> own, std::initializer_list<const char*> required,
               const std::function<void(Json&)>& extra = {}) {
    Json props = getCommonProperties();
    for (const Prop& p : own) props[p.name] = Json{{"type", p.type}, {"description", p.description}};
    // An empty std::function means there is no extra step.
    if (extra) extra(props);
    Json req = Json::array();
    // Required names are copied in the given order without being checked against the properties;
    // they shape the announced schema only, since the handler never tests for them.
    for (const char* r : required) req.push_back(r);
    return Json{{"type", "object"}, {"properties", std::move(props)}, {"required", std::move(req)}};
}

// Field fillers: an absent argument or one of another JSON type leaves the field as it is.
void fill(std::string& field, const Json& args, const char* name) {
    // args.find is only valid on an object; addPayloadTool calls the readers only after checking
    // is_object.
    auto it = args.find(name);
    // Only a string replaces the field; a number, null or boolean under this name leaves the
    // previous value.
    if (it != args.end() && it->is_string()) field = it->get<std::string>();
}
void fill(double& field, const Json& args, const char* name) {
    auto it = args.find(name);
    // Any JSON number, integer or fractional, is converted to double, so an amount of 12 becomes
    // 12.0.
    if (it != args.end() && it->is_number()) field = it->get<double>();
}
void fill(bool& field, const Json& args, const char* name) {
    auto it = args.find(name);
    // Only a JSON true or false counts; the string "true" leaves the field unchanged.
    if (it != args.end() && it->is_boolean()) field = it->get<bool>();
}

template <class Options>
using Writer = std::string (*)(const Options&);

// Registers a payload tool whose handler fills Options with `read` and writes it with `write`.
template <class Options>
void addPayloadTool(mcp::Server& server, const char* name, const char* description, Json schema,
                    void (*read)(Options&, const Json&), std::string (*write)(const Options&)) {
    mcp::Tool tool;
    tool.name = name;
    tool.title = toolTitle(name);
    tool.description = description;
    tool.inputSchema = std::move(schema);
    tool.outputSchema = barcodeOutputSchema();
    // The lambda captures the two function pointers by value, so the registered handler depends on
    // nothing in this call's frame.
    server.addTool(std::move(tool), [read, write](const mcp::RequestContext& ctx, const Json& args) {
        // Options start value-initialised; fields whose arguments are absent keep that state, and
        // schema defaults such as WPA or bitcoin are not applied here.
        Options opts{};
        // Non-object arguments skip reading entirely, and the writer formats the untouched
        // options.
        if (args.is_object()) read(opts, args);
        // Every payload tool renders a QR code. The same args supply format, colours, caption and
        // save_artifact to the shared pipeline, and encoded_data is reported as the trimmed
        // payload text.
        return handleBarcodeGeneration(ctx, "qr", write(opts), args);
    });
}

// Maps the four JSON names onto the writer's fields; hidden counts only when it is a JSON boolean.
void readWifi(qrformats::WifiOptions& o, const Json& a) {
    fill(o.SSID, a, "ssid");
    fill(o.Password, a, "password");
    fill(o.Encryption, a, "encryption");
    fill(o.Hidden, a, "hidden");
}

// The schema name org fills Organization; every other name is the field name in lower snake case.
void readVCard(qrformats::VCardOptions& o, const Json& a) {
    fill(o.FirstName, a, "first_name");
    fill(o.LastName, a, "last_name");
    fill(o.Organization, a, "org");
    fill(o.Title, a, "title");
    fill(o.Phone, a, "phone");
    fill(o.Email, a, "email");
    fill(o.Address, a, "address");
    fill(o.City, a, "city");
    fill(o.Zip, a, "zip");
    fill(o.Country, a, "country");
    fill(o.URL, a, "url");
}

// start_time and end_time are passed on as given; the formats described in the schema are not
// checked here.
void readEvent(qrformats::VCalendarOptions& o, const Json& a) {
    fill(o.Summary, a, "summary");
    fill(o.Description, a, "description");
    fill(o.Location, a, "location");
    fill(o.StartTime, a, "start_time");
    fill(o.EndTime, a, "end_time");
    fill(o.TimeZone, a, "timezone");
    fill(o.Latitude, a, "latitude");
    fill(o.Longitude, a, "longitude");
    fill(o.Organizer, a, "organizer");
    fill(o.OrganizerEmail, a, "organizer_email");
}

// amount is read as a double, so a string such as "12.50" leaves Amount untouched.
void readEPC(qrformats::EPCOptions& o, const Json& a) {
    fill(o.Name, a, "name");
    fill(o.IBAN, a, "iban");
    fill(o.BIC, a, "bic");
    fill(o.Amount, a, "amount");
    fill(o.Reference, a, "reference");
}

// When coin is absent, the field keeps its value-initialised state even though the schema
// announces bitcoin as the default.
void readCrypto(qrformats::CryptoOptions& o, const Json& a) {
    fill(o.Coin, a, "coin");
    fill(o.Address, a, "address");
    fill(o.Amount, a, "amount");
    fill(o.Label, a, "label");
    fill(o.Message, a, "message");
}

// Latitude and longitude are required only in the schema; if they are missing, the fields keep
// their value-initialised state.
void readGeo(qrformats::GeoOptions& o, const Json& a) {
    fill(o.Latitude, a, "latitude");
    fill(o.Longitude, a, "longitude");
    fill(o.Query, a, "query");
}

// Tel and SMS both read the argument named phone_number.
void readTel(qrformats::TelOptions& o, const Json& a) { fill(o.PhoneNumber, a, "phone_number"); }

void readSMS(qrformats::SMSOptions& o, const Json& a) {
    fill(o.PhoneNumber, a, "phone_number");
    fill(o.Message, a, "message");
}

// Only to is required by the schema; subject and body stay at their starting values when omitted.
void readEmail(qrformats::EmailOptions& o, const Json& a) {
    fill(o.To, a, "to");
    fill(o.Subject, a, "subject");
    fill(o.Body, a, "body");
}

}  // namespace

void registerWifiTools(mcp::Server& server) {
    Json schema = schemaFor({{"ssid", "string", "WIFI Network Name (SSID)"},
                             {"password", "string", "WIFI Password"},
                             {"encryption", "string", "Encryption type"},
                             {"hidden", "boolean", "Hidden network"}},
                            {"ssid"}, [](Json& p) {
                                // default and enum are added in the callback because the
                                // encryption property only exists once schemaFor has added the own
                                // properties.
                                p["encryption"]["default"] = "WPA";
                                p["encryption"]["enum"] = Json::array({"WPA", "WEP", "nopass"});
                            });
    // The schema default of WPA is announced only; readWifi fills Encryption only when the caller
    // sends a string.
    addPayloadTool<qrformats::WifiOptions>(server, "generate_wifi_qr", "Generates a QR code for WIFI access",
                                           std::move(schema), readWifi, qrformats::FormatWifi);
}

void registerVCardTools(mcp::Server& server) {
    // Only first_name and last_name are required; the other nine properties are optional.
    Json schema = schemaFor(
        {{"first_name", "string", "Given name"},
         {"last_name", "string", "Family name"},
         {"org", "string", "Organization"},
         {"title", "string", "Job title, e.g. \"Head of Sales\""},
         {"phone", "string", "Phone number, international format preferred (e.g. +49 89 1234567)"},
         {"email", "string", "E-mail address"},
         {"address", "string", "Street and house number"},
         {"city", "string", "City"},
         {"zip", "string", "Postal code"},
         {"country", "string", "Country, e.g. Germany"},
         {"url", "string", "Website, e.g. https://example.com"}},
        {"first_name", "last_name"});
    addPayloadTool<qrformats::VCardOptions>(server, "generate_vcard_qr", "Generates a QR code for a vCard 3.0 contact",
                                            std::move(schema), readVCard, qrformats::FormatVCard);
}

void registerVCalendarTools(mcp::Server& server) {
    // summary and start_time are required; the descriptions carry the date formats because
    // readEvent passes the strings on unchanged.
    Json schema = schemaFor(
        {{"summary", "string", "Event title"},
         {"description", "string", "Details shown with the event (agenda, dial-in, notes)"},
         {"location", "string", "Where it takes place, as text (address or room)"},
         {"start_time", "string", "YYYYMMDDTHHMMSS(Z), or YYYYMMDD for an all-day event"},
         {"end_time", "string", "YYYYMMDDTHHMMSS(Z); for an all-day event YYYYMMDD of the day after the last day"},
         {"timezone", "string", "e.g. Europe/Berlin"},
         {"latitude", "number", "Latitude of the venue in decimal degrees (with longitude; lets calendars show a map)"},
         {"longitude", "number", "Longitude of the venue in decimal degrees (with latitude)"},
         {"organizer", "string", "Who invites, as it should be shown, e.g. \"Harwick, Tobias\""},
         {"organizer_email", "string", "E-mail address of the organizer"}},
        {"summary", "start_time"});
    addPayloadTool<qrformats::VCalendarOptions>(server, "generate_event_qr",
                                                "Generates a QR code for an iCalendar (RFC 5545) event",
                                                std::move(schema), readEvent, qrformats::FormatVCalendar);
}

void registerEPCTools(mcp::Server& server) {
    // name and iban are required; bic, amount and reference are optional, and amount must be a
    // JSON number to count.
    Json schema = schemaFor({{"name", "string", "Beneficiary name (Empf\u00e4nger)"},
                             {"iban", "string", "IBAN (e.g. DE89370400440532013000)"},
                             {"bic", "string", "BIC (optional)"},
                             {"amount", "number", "Amount in EUR (e.g. 12.50)"},
                             {"reference", "string", "Remittance information / Verwendungszweck"}},
                            {"name", "iban"});
    addPayloadTool<qrformats::EPCOptions>(
        server, "generate_epc_qr",
        "Generates an EPC-QR-Code (GiroCode / SEPA-\u00dcberweisung) for banking apps and invoice payments",
        std::move(schema), readEPC, qrformats::FormatEPC);
}

void registerCryptoTools(mcp::Server& server) {
    // Only address is required; coin gets an announced default through the extra callback.
    Json schema = schemaFor({{"coin", "string", "Cryptocurrency (bitcoin, ethereum, solana, etc.)"},
                             {"address", "string", "Crypto wallet address"},
                             {"amount", "number", "Optional payment amount"},
                             {"label", "string", "Optional recipient label"},
                             {"message", "string", "Optional payment message/memo"}},
                            {"address"}, [](Json& p) { p["coin"]["default"] = "bitcoin"; });
    addPayloadTool<qrformats::CryptoOptions>(
        server, "generate_crypto_qr",
        "Generates a cryptocurrency payment QR code (Bitcoin BIP 21, Ethereum EIP-681, etc.)", std::move(schema),
        readCrypto, qrformats::FormatCrypto);
}

void registerGeoTools(mcp::Server& server) {
    // The coordinates are JSON numbers, matching the double overload of fill that readGeo uses.
    Json schema = schemaFor({{"latitude", "number", "Latitude coordinate (e.g. 52.5200)"},
                             {"longitude", "number", "Longitude coordinate (e.g. 13.4050)"},
                             {"query", "string", "Location name or search query"}},
                            {"latitude", "longitude"});
    addPayloadTool<qrformats::GeoOptions>(
        server, "generate_geo_qr", "Generates a Geo Location (RFC 5870) QR code that opens Google Maps or Apple Maps",
        std::move(schema), readGeo, qrformats::FormatGeo);
}

void registerCommunicationTools(mcp::Server& server) {
    // Registers three tools in order, tel, SMS and e-mail, each with its schema built inline.
    addPayloadTool<qrformats::TelOptions>(
        server, "generate_tel_qr", "Generates a telephone QR code (tel:) that opens the phone dialer",
        schemaFor({{"phone_number", "string", "Phone number to dial (e.g. +49123456789)"}}, {"phone_number"}), readTel,
        qrformats::FormatTel);
    addPayloadTool<qrformats::SMSOptions>(
        server, "generate_sms_qr", "Generates an SMS QR code (smsto:) with pre-filled recipient and message",
        schemaFor({{"phone_number", "string", "Recipient phone number"}, {"message", "string", "SMS message text"}},
                  {"phone_number"}),
        readSMS, qrformats::FormatSMS);
    addPayloadTool<qrformats::EmailOptions>(
        server, "generate_email_qr", "Generates an Email QR code (mailto:) with recipient, subject, and body",
        schemaFor({{"to", "string", "Recipient email address"},
                   {"subject", "string", "Email subject"},
                   {"body", "string", "Email body content"}},
                  {"to"}),
        readEmail, qrformats::FormatEmail);
}

}  // namespace tools
