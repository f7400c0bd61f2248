/*
 * Provides the UTF-8 decoding, encoding, validation and trimming used across the libraries, all
 * built on decodeRune. decodeRune reads one character and reports an invalid byte as U+FFFD of
 * size 1, so every loop advances by at least one byte and an invalid sequence costs one
 * replacement per byte.
 */
#include "base/utf8.hpp"

namespace base {

Rune decodeRune(std::string_view s) {
    // Reads s[0] without checking, so callers must pass a non-empty view; every caller here loops
    // while the view is non-empty.
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return {b0, 1};
    int need;
    char32_t cp;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        // Continuation bytes 0x80..0xBF, the overlong leads 0xC0 and 0xC1, and 0xF5..0xFF cannot
        // start a character.
        return {kReplacementChar, 1};
    }
    // A truncated sequence rejects only its lead byte; the bytes after it are decoded on their own
    // at the next call.
    if (s.size() < static_cast<size_t>(need) + 1) return {kReplacementChar, 1};
    for (int i = 1; i <= need; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return {kReplacementChar, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, values above U+10FFFF and surrogates. For example, C3 A9 gives (0x03
    // << 6) | 0x29 = U+00E9 of size 2, while E0 80 80 gives 0, which is below 0x800, so it is
    // invalid.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kReplacementChar, 1};
    return {cp, need + 1};
}

std::vector<char32_t> decodeRunes(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    while (!s.empty()) {
        const Rune r = decodeRune(s);
        out.push_back(r.cp);
        s.remove_prefix(r.size);
    }
    return out;
}

size_t runeCount(std::string_view s) {
    size_t n = 0;
    while (!s.empty()) {
        s.remove_prefix(decodeRune(s).size);
        ++n;
    }
    return n;
}

void appendUtf8(std::string& out, char32_t cp) {
    // Clamping first means every input still produces one well-formed character.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // For example, U+20AC gives E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string toUtf8(char32_t cp) {
    std::string s;
    appendUtf8(s, cp);
    return s;
}

std::string toUtf8(const std::vector<char32_t>& cps) {
    std::string s;
    s.reserve(cps.size());
    for (char32_t cp : cps) appendUtf8(s, cp);
    return s;
}

bool validUtf8(std::string_view s) {
    while (!s.empty()) {
        const Rune r = decodeRune(s);
        if (r.cp == kReplacementChar && r.size == 1) return false;
        s.remove_prefix(r.size);
    }
    return true;
}

bool isSpace(char32_t cp) {
    switch (cp) {
        case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string trimSpace(std::string_view s) {
    // Leading side.
    while (!s.empty()) {
        const Rune r = decodeRune(s);
        if (!isSpace(r.cp)) break;
        s.remove_prefix(r.size);
    }
    // Trailing side: find the start of the last character by walking back
    // over continuation bytes, then check it decodes to exactly that span.
    while (!s.empty()) {
        size_t start = s.size() - 1;
        // Steps back over at most three continuation bytes. For a trailing U+3000 (E3 80 80),
        // start moves from the last 0x80 to E3, which then decodes to size 3 and ends exactly at
        // the end of s.
        while (start > 0 && s.size() - start < 4 &&
               (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
            --start;
        Rune r = decodeRune(s.substr(start));
        // A stray trailing 0x80 after 'a' walks back to 'a', which decodes to size 1 and ends one
        // byte early, so the last byte counts as invalid. That is not white space, so trimming
        // stops there.
        if (start + static_cast<size_t>(r.size) != s.size()) {
            // Not a well-formed character ending here: the last byte is invalid.
            r = {kReplacementChar, 1};
        }
        if (!isSpace(r.cp)) break;
        s.remove_suffix(r.size);
    }
    return std::string(s);
}

std::string sanitizeUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    while (!s.empty()) {
        const Rune r = decodeRune(s);
        // Only invalid bytes are replaced; a genuine U+FFFD and every valid character are copied
        // unchanged.
        if (r.cp == kReplacementChar && r.size == 1)
            appendUtf8(out, kReplacementChar);
        else
            out.append(s.substr(0, r.size));
        s.remove_prefix(r.size);
    }
    return out;
}

}  // namespace base
