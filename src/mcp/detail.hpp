// Internal helpers of the mcp library, shared between its source files.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/quote.hpp"
#include "base/result.hpp"
#include "mcp/mcp.hpp"

namespace mcp::detail {

// Standard base64 with padding.
std::string base64Encode(std::string_view bytes);

using base::quote;

// A JSON value as short text for messages (cut after maxBytes).
std::string shortDump(const Json& value, size_t maxBytes = 80);

// A JSON Schema compiled once; validation is thread-safe.
class CompiledSchema {
public:
    static base::Result<std::shared_ptr<const CompiledSchema>> compile(const Json& schema);
    ~CompiledSchema();

    // Adds the declared "default" of every top-level property that value
    // (an object) lacks.
    void fillDefaults(Json& value) const;

    // Nothing when value conforms; otherwise a readable description of
    // every violation, naming the property path.
    std::optional<std::string> validate(const Json& value) const;

    struct Impl;

private:
    explicit CompiledSchema(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Whether a protocol version is one this layer speaks, and all of them as a JSON list.
bool supportedVersion(const std::string& v);
Json supportedVersionList();

}  // namespace mcp::detail
