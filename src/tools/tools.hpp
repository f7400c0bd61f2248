// The MCP tools and prompts of the barcode server: the generate tools with
// their shared pipeline, the payload tools, the decode tool and the prompts.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "mcp/mcp.hpp"

namespace artifact {
class Client;
}

namespace tools {

// Sets the artifact store client every generate tool saves through; called
// once at start-up before any server instance is built. Without one the
// generate tools offer neither save_artifact nor filename.
void setArtifactClient(std::shared_ptr<const artifact::Client> client);
bool hasArtifactClient();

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

// decode_barcode; path arguments are accepted only when allowPath is set.
void registerDecodeTools(mcp::Server& server, bool allowPath);

// The bytes of an image given as a file path or as base64 text (a data: URI
// prefix is accepted), with the size checks done before reading or decoding.
base::Result<std::string> loadImage(const std::string& path, const std::string& b64);

// Standard base64 with padding; line feeds and carriage returns are skipped.
base::Result<std::string> decodeBase64(std::string_view src);

// Field names sorted, each as name=value, joined by ", ".
std::string describeFields(const std::map<std::string, std::string>& fields);

// The output schema of decode_barcode.
const mcp::Json& decodeOutputSchema();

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
