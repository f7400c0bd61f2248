#pragma once

namespace version {

// The release version, announced to MCP clients and printed by -version.
inline constexpr const char* Version = "1.8.3";

}  // namespace version
