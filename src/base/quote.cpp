#include <cstdio>
#include <string>
#include <string_view>

#include "base/quote.hpp"
#include "base/utf8.hpp"

namespace base {

namespace {

// Characters that are not shown as themselves: white space other than the
// blank, format and separator characters, private use and non-characters.
bool invisible(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0xA0)) return true;
    if (cp == 0xAD || cp == 0x061C || cp == 0x06DD || cp == 0x070F || cp == 0x1680 || cp == 0x180E)
        return true;
    if (cp >= 0x0600 && cp <= 0x0605) return true;
    if (cp >= 0x2000 && cp <= 0x200F) return true;
    if (cp >= 0x2028 && cp <= 0x202F) return true;
    if (cp >= 0x205F && cp <= 0x206F) return true;
    if (cp == 0x3000 || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB)) return true;
    if (cp >= 0xE000 && cp <= 0xF8FF) return true;
    // The mask matches U+FFFE and U+FFFF on every plane, for example U+1FFFE; U+FDD0..U+FDEF are
    // the other non-characters.
    if ((cp & 0xFFFE) == 0xFFFE || (cp >= 0xFDD0 && cp <= 0xFDEF)) return true;
    // Planes 15 and 16 hold only private-use code points and non-characters.
    if (cp >= 0xF0000) return true;
    return false;
}

void appendHex(std::string& out, const char* format, unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, format, value);
    out += buf;
}

}  // namespace

std::string quote(std::string_view s) {
    std::string out = "\"";
    while (!s.empty()) {
        base::Rune r = base::decodeRune(s);
        // Only a one-byte replacement marks an invalid byte; a genuine U+FFFD is three bytes long,
        // is not invisible, and is copied as itself.
        if (r.cp == base::kReplacementChar && r.size == 1) {
            appendHex(out, "\\x%02x", static_cast<unsigned char>(s[0]));
        } else if (r.cp == '"' || r.cp == '\\') {
            out += '\\';
            out += static_cast<char>(r.cp);
        } else if (!invisible(r.cp)) {
            // The original bytes are copied rather than re-encoded, so the output keeps the
            // input's exact encoding.
            out.append(s.substr(0, r.size));
        } else {
            switch (r.cp) {
                case '\a':
                    out += "\\a";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\v':
                    out += "\\v";
                    break;
                default:
                    if (r.cp < 0x20 || r.cp == 0x7F) {
                        appendHex(out, "\\x%02x", static_cast<unsigned>(r.cp));
                    } else if (r.cp < 0x10000) {
                        appendHex(out, "\\u%04x", static_cast<unsigned>(r.cp));
                    } else {
                        appendHex(out, "\\U%08x", static_cast<unsigned>(r.cp));
                    }
            }
        }
        s.remove_prefix(static_cast<size_t>(r.size));
    }
    out += '"';
    return out;
}

}  // namespace base
