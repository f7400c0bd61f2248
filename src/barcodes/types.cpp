/*
 * Joins the symbology names for error messages and picks a default image size per symbology, with
 * the square two-dimensional kinds at 256 by 256.
 */
#include "barcodes/types.hpp"

namespace barcodes {

std::string typeList() {
    std::string out;
    for (std::string_view t : AllTypes) {
        // The separator goes before every name except the first, so there is no trailing comma.
        if (!out.empty()) out += ", ";
        out += t;
    }
    return out;
}

BarcodeOptions DefaultOptions(std::string_view type) {
    BarcodeOptions o;
    if (type == "qr" || type == "aztec" || type == "datamatrix") {
        o.Width = 256, o.Height = 256;
    } else if (type == "ean8") {
        o.Width = 320, o.Height = 150;
    } else if (type == "ean13" || type == "upca") {
        o.Width = 450, o.Height = 150;
    } else if (type == "pdf417") {
        o.Width = 600, o.Height = 200;
    } else {
        o.Width = 600, o.Height = 150;
    }
    return o;
}

}  // namespace barcodes
