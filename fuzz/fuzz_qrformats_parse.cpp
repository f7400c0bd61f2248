// Feeds arbitrary bytes to the payload parser, which must classify any text
// without crashing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qrformats/qrformats.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qrformats::Parsed p = qrformats::Parse(text);
    if (p.Kind.empty()) __builtin_trap();
    return 0;
}
