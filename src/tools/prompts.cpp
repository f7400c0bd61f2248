/*
 * Registers two MCP prompts. Each one turns user-supplied text into a single user message telling
 * the model which generate tool to call and how. Each handler trims its arguments and fails with
 * an InvalidParams error when its main text is blank. Otherwise it appends that text after a fixed
 * block of instructions.
 */
#include "base/utf8.hpp"
#include "tools/tools.hpp"

namespace tools {
namespace {

// The fixed opening of the invoice prompt; the invoice follows on its own line.
constexpr const char* kInvoicePrompt =
    "From the invoice below, extract:\n"
    "- beneficiary name (the company or person to be paid),\n"
    "- IBAN (remove spaces), BIC if printed,\n"
    "- amount in EUR (the total due, not a subtotal),\n"
    "- payment reference (invoice number, or the reference the invoice asks for).\n"
    "\n"
    "Then call generate_epc_qr with name, iban, bic, amount and reference, and caption:\"<amount> \u20ac \u00b7 "
    "<reference>\".\n"
    "If the IBAN or the amount is missing or ambiguous, ask instead of guessing \u2014 a wrong IBAN sends money to "
    "the wrong account.\n"
    "\n"
    "Invoice:\n";

// Two placeholders: the symbology, then the product lines.
constexpr const char* kLabelsPrompt[] = {
    "For every line below call generate_barcode with type:",
    " and data set to the code.\n"
    "If the line has a label text after ';', pass it as caption, otherwise set text:true.\n"
    "EAN/UPC codes may lack the check digit \u2014 it is computed; report the completed code from "
    "structuredContent.encoded_data.\n"
    "If a code is rejected, list the line and the reason at the end instead of stopping.\n"
    "\n"
    "Lines:\n",
};

// Missing and whitespace-only arguments both come back as an empty string, which the handlers
// treat as absent.
std::string trimmedArg(const std::map<std::string, std::string>& args, const char* name) {
    auto it = args.find(name);
    return it == args.end() ? std::string() : base::trimSpace(it->second);
}

// Builds the error for a blank required argument, e.g. "missing required argument: items"; the
// third member is left empty.
mcp::RpcError missing(const char* name) {
    return mcp::RpcError{mcp::errc::InvalidParams, std::string("missing required argument: ") + name, std::nullopt};
}

// Wraps the text as the prompt's only message, with role user.
mcp::GetPromptResult userMessage(std::string description, std::string text) {
    mcp::GetPromptResult r;
    r.description = std::move(description);
    r.messages.push_back({"user", mcp::Content::makeText(std::move(text))});
    return r;
}

base::Result<mcp::GetPromptResult, mcp::RpcError> paymentQrFromInvoice(
    const mcp::RequestContext&, const std::map<std::string, std::string>& args) {
    std::string invoice = trimmedArg(args, "invoice");
    if (invoice.empty()) return base::fail(missing("invoice"));
    // The invoice is appended directly after the fixed block, which already ends with its own line
    // feed.
    return userMessage("Payment QR code from invoice", kInvoicePrompt + invoice);
}

base::Result<mcp::GetPromptResult, mcp::RpcError> productLabels(const mcp::RequestContext&,
                                                                const std::map<std::string, std::string>& args) {
    std::string items = trimmedArg(args, "items");
    if (items.empty()) return base::fail(missing("items"));
    std::string type = trimmedArg(args, "type");
    // type is not checked against the symbologies; any non-blank value is spliced in as is, e.g.
    // upca gives "call generate_barcode with type:upca and data set to the code."
    if (type.empty()) type = "ean13";
    return userMessage("Product labels", kLabelsPrompt[0] + type + kLabelsPrompt[1] + items);
}

}  // namespace

// The boolean in each argument entry marks it as required: invoice and items are required, type is
// not.
void registerPrompts(mcp::Server& server) {
    server.addPrompt({"payment_qr_from_invoice",
                      "GiroCode from an invoice",
                      "Read an invoice and create the matching SEPA payment QR code (GiroCode / EPC QR)",
                      {{"invoice", "Invoice text (pasted or extracted)", true}}},
                     paymentQrFromInvoice);
    server.addPrompt({"product_labels",
                      "Product labels",
                      "Create one labelled barcode per product line, e.g. for shelf or stock labels",
                      {{"items", "One product per line: code, optionally followed by ';' and a label text", true},
                       {"type", "Symbology: ean13 (default), ean8, upca, code128, qr, datamatrix", false}}},
                     productLabels);
}

}  // namespace tools
