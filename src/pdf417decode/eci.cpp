/*
 * Maps ECI numbers to iconv character set names and converts pending bytes to UTF-8 through iconv.
 * eciStringBuilder collects bytes, and each flush converts them in the set in force when they were
 * added. appendECI flushes before every switch. Without a set, each byte becomes the code point of
 * the same value.
 */
#include "pdf417decode/eci.hpp"

#include <errno.h>
#include <iconv.h>

#include <array>
#include <string>
#include <vector>

#include "base/utf8.hpp"

namespace pdf417decode {

namespace {

struct eciCharset {
    int eci;
    std::string_view charset;
};

// Several numbers share a name. Numbers absent here, such as 8 or 10, are reported as unsupported,
// and the first match wins.
constexpr std::array<eciCharset, 25> kECICharsets{{
    {0, "CP437"},         {1, "ISO-8859-1"},    {2, "CP437"},         {3, "ISO-8859-1"}, {4, "ISO-8859-2"},
    {5, "ISO-8859-3"},    {6, "ISO-8859-4"},    {7, "ISO-8859-5"},    {9, "ISO-8859-7"}, {11, "ISO-8859-9"},
    {15, "ISO-8859-13"},  {17, "ISO-8859-15"},  {18, "ISO-8859-16"},  {20, "SHIFT_JIS"}, {21, "WINDOWS-1250"},
    {22, "WINDOWS-1251"}, {23, "WINDOWS-1252"}, {24, "WINDOWS-1256"}, {25, "UTF-16BE"},  {26, "UTF-8"},
    {27, "US-ASCII"},     {28, "BIG5"},         {29, "GB18030"},      {30, "EUC-KR"},    {170, "US-ASCII"},
}};

// Owns one iconv descriptor for the duration of a conversion.
class converter {
public:
    // iconv_open returns (iconv_t)-1 on failure. The destructor closes only an open descriptor,
    // and copying is barred so it is never closed twice.
    explicit converter(const std::string& from) : cd_(iconv_open("UTF-8", from.c_str())) {}
    ~converter() {
        if (ok()) iconv_close(cd_);
    }
    converter(const converter&) = delete;
    converter& operator=(const converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

}  // namespace

std::optional<std::string_view> charsetForECI(int value) {
    for (const auto& entry : kECICharsets) {
        if (entry.eci == value) return entry.charset;
    }
    return std::nullopt;
}

std::optional<std::string> decodeCharset(std::string_view charset, std::string_view bytes) {
    converter conv{std::string(charset)};
    if (!conv.ok()) return std::nullopt;

    // iconv takes non-const input pointers, so the bytes are copied into a writable string.
    std::string input(bytes);
    // Starts with four output bytes per input byte plus 16, so 10 input bytes get 56.
    std::vector<char> out(input.size() * 4 + 16);
    char* in = input.data();
    size_t inLeft = input.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    for (;;) {
        // With no input left, a null input pointer makes this the reset form of the call, which
        // also handles empty input.
        size_t rc = iconv(conv.get(), inLeft > 0 ? &in : nullptr, &inLeft, &outPtr, &outLeft);
        if (rc != static_cast<size_t>(-1)) {
            if (inLeft == 0) break;
            continue;
        }
        if (errno != E2BIG) return std::nullopt;  // EILSEQ or an incomplete sequence at the end
        // Growing may move the buffer, so the write position is rebuilt from the count already
        // written.
        size_t used = static_cast<size_t>(outPtr - out.data());
        out.resize(out.size() * 2);
        outPtr = out.data() + used;
        outLeft = out.size() - used;
    }
    // Emit any closing shift sequence of a stateful character set.
    for (;;) {
        size_t rc = iconv(conv.get(), nullptr, nullptr, &outPtr, &outLeft);
        if (rc != static_cast<size_t>(-1)) break;
        if (errno != E2BIG) return std::nullopt;
        size_t used = static_cast<size_t>(outPtr - out.data());
        out.resize(out.size() * 2);
        outPtr = out.data() + used;
        outLeft = out.size() - used;
    }
    return std::string(out.data(), static_cast<size_t>(outPtr - out.data()));
}

void eciStringBuilder::flush() {
    if (current_.empty()) return;
    if (!charset_.empty()) {
        if (auto text = decodeCharset(charset_, current_)) {
            result_ += *text;
        } else {
            result_ += current_;
        }
    } else {
        // Each byte is taken as the code point of the same value, so 0xE9 becomes the two UTF-8
        // bytes of U+00E9.
        for (char c : current_) base::appendUtf8(result_, static_cast<unsigned char>(c));
    }
    current_.clear();
}

base::Result<void, decodeError> eciStringBuilder::appendECI(int value) {
    flush();
    // Numbers of 900 and above are not looked up. A refused number leaves the previous set in
    // force.
    auto charset = value < 900 ? charsetForECI(value) : std::nullopt;
    if (!charset) return formatFailure("unsupported ECI " + std::to_string(value));
    // charset_ views a name stored in the constant table, which lasts for the whole program.
    charset_ = *charset;
    return {};
}

}  // namespace pdf417decode
