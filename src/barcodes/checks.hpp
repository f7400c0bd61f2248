// Input checks that run before and after the encoders: character sets,
// GiroCode payloads, capacity, printability and image size. Each returns
// the first problem it finds as an InputError, or nothing.
#pragma once

#include "base/quote.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "barcodes/errors.hpp"
#include "barcodes/image.hpp"
#include "barcodes/types.hpp"

namespace barcodes {

// A character as shown in messages: 'x' between apostrophes, or
// "character U+000A" for a control character and for U+FFFD.
std::string quoteRune(char32_t c);

// The symbology's character set: itf digits (and an even count), aztec
// Latin-1, code39 its 43 characters (or ASCII in full-ASCII mode), code128 ASCII.
std::optional<InputError> checkCharset(std::string_view type, std::string_view data,
                                       const BarcodeOptions& opts);

// "ascii_only" at the first character from U+0080 on, with hint as the remedy.
std::optional<InputError> checkASCII(std::string_view type, std::string_view data, std::string_view hint);

// A GiroCode (EPC) payload: IBAN checksum, name and reference lengths, amount limit.
std::optional<InputError> checkEPC(std::string_view data);

// Reports whether a text encodes with the failed call's type and options.
using EncodeProbe = std::function<bool(std::string_view)>;

// After an encoder failure: "capacity" with the longest prefix (in characters)
// that still encodes, or nothing when not even the first character does. opts
// are the encoder's options; they only narrow the search, not its answer.
std::optional<InputError> capacityError(std::string_view type, std::string_view data,
                                        const EncodeProbe& encodes, const BarcodeOptions& opts = {});

// 2-D codes: "too_dense" above 125 modules a side, "too_small" below 1.5 px a module.
std::optional<InputError> checkPrintable(std::string_view type, const Image& img, const BarcodeOptions& opts);

// Largest image the engine draws: per side and in total.
inline constexpr int kMaxImageSide = 10000;
inline constexpr long long kMaxImagePixels = 40'000'000;

// "image_size" when the requested size, or the size a symbol of w x h modules
// would grow to with its quiet zone, exceeds the limits above. Runs before
// scaling so that nothing of that size is ever allocated.
std::optional<InputError> checkImageSize(std::string_view type, long long w, long long h,
                                         const BarcodeOptions& opts);

namespace detail {

// The text in double quotes with backslash escapes: \" \\ \a \b \f \n \r \t
// \v, \xNN for other control bytes and invalid UTF-8, \uNNNN or \UNNNNNNNN
// for non-printing characters.
inline std::string quoteText(std::string_view s) { return base::quote(s); }

// A size every encodable text of the symbology stays within, in characters
// and in UTF-8 bytes; longer texts fail without asking the encoder.
struct EncodableLimit {
    std::size_t chars = static_cast<std::size_t>(-1);
    std::size_t bytes = static_cast<std::size_t>(-1);
};
EncodableLimit encodableLimit(std::string_view type);

// True when the text certainly exceeds what the symbology can hold.
bool beyondEncodableLimit(std::string_view type, std::string_view data);

// The final image size fitWithQuietZone gives for a symbol of w x h modules.
struct PixelSize {
    long long width = 0;
    long long height = 0;
};
PixelSize fittedSize(std::string_view type, long long w, long long h, const BarcodeOptions& opts);

// The exact width in modules of the bar codes without a length limit of
// their own (code39, itf) for data that passed checkCharset, known without
// encoding; nothing for other types.
std::optional<long long> barModules(std::string_view type, std::string_view data, const BarcodeOptions& opts);

}  // namespace detail
}  // namespace barcodes
