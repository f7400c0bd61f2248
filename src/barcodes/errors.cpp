/*
 * Builds the two InputErrors the engine raises on its own: an unknown type name, and an encoder
 * failure whose message loses the quoted input. Each fills Code, the type and one further
 * parameter, and msg.
 */
#include "barcodes/errors.hpp"

#include "barcodes/types.hpp"
#include "base/utf8.hpp"

namespace barcodes {

InputError unsupportedTypeError(std::string_view type) {
    InputError e;
    e.Code = "unsupported_type";
    e.Params["type"] = std::string(type);
    e.Params["supported"] = typeList();
    e.msg = std::string(errUnsupportedType) + ": " + std::string(type) + " (supported: " + typeList() + ")";
    return e;
}

InputError encoderError(std::string_view type, std::string_view encoderMessage) {
    // Encoder texts quote the input; the input never becomes part of the message.
    std::string detail = base::sanitizeUtf8(encoderMessage);
    // Everything from the first double quote on is dropped: `bad character "x"` becomes "bad
    // character (input omitted)". A message without a quote keeps its full sanitized text.
    if (auto q = detail.find('"'); q != std::string::npos) {
        detail = base::trimSpace(std::string_view(detail).substr(0, q)) + " (input omitted)";
    }
    InputError e;
    e.Code = "encoder";
    e.Params["type"] = std::string(type);
    e.Params["detail"] = detail;
    e.msg = std::string(type) + " cannot encode this input: " + detail;
    return e;
}

}  // namespace barcodes
