#include "barcodes/generate.hpp"

#include <string>

#include "barcodes/checks.hpp"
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

    if (auto e = checkCharset(type, text, opts)) return base::fail(std::move(*e));
    if (auto e = checkEPC(text)) return base::fail(std::move(*e));
    // Bar codes without a length limit: their width is known before
    // encoding, so an image beyond the size limit is never drawn.
    if (auto modules = detail::barModules(type, text, opts)) {
        if (auto e = checkImageSize(type, *modules, 1, opts)) return base::fail(std::move(*e));
    }

    // Text longer than the symbology can ever hold skips the encoder: it
    // would only fail, and can take long on megabytes of input.
    const bool beyondLimit = detail::beyondEncodableLimit(type, text);
    auto encoded =
        beyondLimit ? base::Result<Image, GenError>(base::fail("too much data")) : encode(type, text, opts);
    if (!encoded) {
        GenError err = std::move(encoded).error();
        if (err.code() == "unsupported_type") return base::fail(std::move(err));
        auto encodes = [&](std::string_view prefix) { return encode(type, prefix, opts).ok(); };
        if (auto e = capacityError(type, text, encodes, opts)) return base::fail(std::move(*e));
        if (beyondLimit) {
            auto again = encode(type, text, opts);  // for the encoder's own message
            if (!again) err = std::move(again).error();
        }
        return base::fail(encoderError(type, err.message));
    }

    if (auto e = checkPrintable(type, *encoded, opts)) return base::fail(std::move(*e));
    if (auto e = checkImageSize(type, encoded->width(), encoded->height(), opts))
        return base::fail(std::move(*e));

    auto fitted = fitWithQuietZone(*encoded, type, opts);
    if (!fitted) return base::fail(std::move(fitted).error());
    return std::move(fitted).value();
}

}  // namespace barcodes
