#include "barcodes/generate.hpp"

#include <string>

#include "barcodes/encode.hpp"
#include "barcodes/fit.hpp"
#include "barcodes/retail.hpp"
#include "base/utf8.hpp"

namespace barcodes {

base::Result<Image, GenError> Generate(std::string_view type, std::string_view data, BarcodeOptions opts) {
    std::string text = base::trimSpace(data);
    if (text.empty()) return base::fail(InputError{"empty", {}, "data must not be empty"});

    if (type == "ean13" || type == "ean8" || type == "upca") {
        const RetailCheck rc = CheckRetail(type, text);
        if (!rc.Valid) return base::fail(rc.inputError(type));
        text = rc.Code;
    }

    // Hook: checkCharset(type, text, opts), then checkEPC(text); each fails the call with its error.

    auto encoded = encode(type, text, opts);
    if (!encoded) {
        GenError err = std::move(encoded).error();
        if (err.code() == "unsupported_type") return base::fail(std::move(err));
        // Hook: capacityError(type, text, <encode with type and opts>) reports too much data before the
        // generic encoder error below.
        return base::fail(encoderError(type, err.message));
    }

    // Hook: checkPrintable(type, *encoded, opts) refuses symbols too dense or too small to scan.

    auto fitted = fitWithQuietZone(*encoded, type, opts);
    if (!fitted) return base::fail(std::move(fitted).error());
    return std::move(fitted).value();
}

}  // namespace barcodes
