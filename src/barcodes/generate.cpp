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

    // Character-set and payload checks belong here, before the encoder runs.

    auto encoded = encode(type, text, opts);
    if (!encoded) {
        GenError err = std::move(encoded).error();
        if (err.code() == "unsupported_type") return base::fail(std::move(err));
        // A capacity analysis of the failed input belongs here, ahead of the generic error.
        return base::fail(encoderError(type, err.message));
    }

    // The printability check of the encoded symbol belongs here.

    auto fitted = fitWithQuietZone(*encoded, type, opts);
    if (!fitted) return base::fail(std::move(fitted).error());
    return std::move(fitted).value();
}

}  // namespace barcodes
