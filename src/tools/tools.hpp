// The MCP tools and prompts of the barcode server: the generate tools with
// their shared pipeline, the payload tools, the decode tool and the prompts.
#pragma once

#include <string>

#include "mcp/mcp.hpp"

namespace tools {

// generate_barcode.
void registerBarcodeTools(mcp::Server& server);

// The nine payload QR tools, in their registration order.
void registerWifiTools(mcp::Server& server);
void registerVCardTools(mcp::Server& server);
void registerVCalendarTools(mcp::Server& server);
void registerEPCTools(mcp::Server& server);
void registerCryptoTools(mcp::Server& server);
void registerGeoTools(mcp::Server& server);
void registerCommunicationTools(mcp::Server& server);  // tel, SMS, e-mail

// The two prompts, payment_qr_from_invoice first.
void registerPrompts(mcp::Server& server);

// A fresh map of the input properties every generate tool shares.
mcp::Json getCommonProperties();

// The output schema announced by every generate tool.
const mcp::Json& barcodeOutputSchema();

// The title announced for a tool name (empty when unknown).
std::string toolTitle(const std::string& tool);

// Reads the common arguments, generates the image and builds the tool result.
base::Result<mcp::CallToolResult> handleBarcodeGeneration(const mcp::RequestContext& ctx, const std::string& btype,
                                                          const std::string& data, const mcp::Json& args);

// What a generate call reports as encoded_data.
std::string encodedData(const std::string& btype, const std::string& data);

}  // namespace tools
