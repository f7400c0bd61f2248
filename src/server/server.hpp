// Assembly of the MCP server instances: identity, instructions,
// capabilities, cache hook and every registration in its fixed order.
#pragma once

#include <memory>
#include <string>

#include "base/result.hpp"
#include "mcp/mcp.hpp"

namespace server {

// The instructions sent in the initialize result.
const std::string& instructions();

// The capabilities object of an instance.
mcp::Json capabilities(bool withSkills);

// Serves the built-in skill documents as resources on the server.
base::Status registerSkills(mcp::Server& server);

// Builds one fully registered server instance. withSkills adds the skills
// catalogue and its capabilities; allowPath lets decode_barcode read files.
base::Result<std::unique_ptr<mcp::Server>> newServer(bool withSkills, bool allowPath);

}  // namespace server
