// Character sets selected by ECI assignment numbers, and the text builder
// that turns decoded bytes into UTF-8 through them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pdf417decode/errors.hpp"

namespace pdf417decode {

// The iconv name of the character set an ECI assignment number selects, or
// nothing for a number the table does not hold.
std::optional<std::string_view> charsetForECI(int value);

// Decodes `bytes` in `charset` (an iconv name) to UTF-8; nothing when the
// converter is unavailable or refuses the bytes.
std::optional<std::string> decodeCharset(std::string_view charset, std::string_view bytes);

// Text under construction: bytes not yet converted (`current`) in the
// current character set, and the text converted so far (`result`). Without a
// character set bytes are read as ISO-8859-1.
class eciStringBuilder {
public:
    void appendByte(uint8_t b) { current_.push_back(static_cast<char>(b)); }
    void appendString(std::string_view s) { current_.append(s); }
    // Converts the pending bytes and appends them to the text; bytes that the
    // character set refuses are appended unchanged.
    void flush();
    // Flushes, then switches to the character set of the ECI (format failure
    // for a number the table does not hold).
    base::Result<void, decodeError> appendECI(int value);
    bool isEmpty() const { return current_.empty() && result_.empty(); }
    // The text converted so far (flush first to include pending bytes).
    const std::string& String() const { return result_; }
    // The current character set's iconv name; empty before any ECI.
    std::string_view charset() const { return charset_; }

private:
    std::string current_;
    std::string result_;
    std::string_view charset_;
};

}  // namespace pdf417decode
