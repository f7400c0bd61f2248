// EAN-8, EAN-13 and UPC-A check-digit validation and completion.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "barcodes/errors.hpp"

namespace barcodes {

struct RetailCheck {
    bool Valid = false;
    std::string Reason;  // "non_digit", "length", "checksum", or empty when valid
    std::string Code;    // the complete code to encode, with its check digit
    bool CheckDigitAdded = false;
    int Given = 0;                 // the check digit the caller gave ("checksum" only)
    int Expected = 0;              // the correct check digit ("checksum" only)
    std::array<int, 2> Lengths{};  // digits without and with check digit

    // The reason as a readable text; empty when valid.
    std::string Error() const;
    // The refusal for the given type ("retail_non_digit", "retail_length", "retail_checksum").
    InputError inputError(std::string_view type) const;
};

// Validates data for ean13, ean8 and upca and completes a missing check
// digit; every other type is valid as given.
RetailCheck CheckRetail(std::string_view type, std::string_view data);

// The GS1 check digit of a digit string without its check digit.
int gs1CheckDigit(std::string_view digits);

}  // namespace barcodes
