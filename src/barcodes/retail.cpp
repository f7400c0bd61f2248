/*
 * Checks and completes the digits of EAN-8, UPC-A and EAN-13 codes. CheckRetail picks the full
 * length from the type, then either appends a missing check digit computed by gs1CheckDigit,
 * compares a given one, or records a reason; any other type passes through unchanged. Error and
 * inputError turn the stored reason and numbers into readable text and a structured error.
 */
#include "barcodes/retail.hpp"

#include <algorithm>

namespace barcodes {

// Weights alternate 3,1 starting at the rightmost digit. Example "7351353": 9+5+9+1+15+3+21=63,
// giving (10-3)%10=7. The outer %10 turns a sum divisible by ten into 0.
int gs1CheckDigit(std::string_view digits) {
    int sum = 0;
    int weight = 3;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        sum += (*it - '0') * weight;
        weight = 4 - weight;
    }
    return (10 - sum % 10) % 10;
}

RetailCheck CheckRetail(std::string_view type, std::string_view data) {
    RetailCheck r;
    int full = 0;
    if (type == "ean8") {
        full = 8;
    } else if (type == "upca") {
        full = 12;
    } else if (type == "ean13") {
        full = 13;
    } else {
        r.Valid = true;
        r.Code = std::string(data);
        return r;
    }
    // Other types return early, so their Lengths stay {0,0}.
    r.Lengths = {full - 1, full};
    const bool digits = std::all_of(data.begin(), data.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int n = static_cast<int>(data.size());
    // Empty data passes the digit test and then fails as "length".
    if (!digits) {
        r.Reason = "non_digit";
    } else if (n == full - 1) {
        r.Valid = true;
        r.CheckDigitAdded = true;
        r.Code = std::string(data) + static_cast<char>('0' + gs1CheckDigit(data));
    } else if (n == full) {
        // Code is built with the correct digit even on a mismatch, so the message can show it.
        const std::string_view body = data.substr(0, full - 1);
        r.Expected = gs1CheckDigit(body);
        r.Given = data.back() - '0';
        r.Code = std::string(body) + static_cast<char>('0' + r.Expected);
        r.Valid = r.Given == r.Expected;
        if (!r.Valid) r.Reason = "checksum";
    } else {
        r.Reason = "length";
    }
    return r;
}

std::string RetailCheck::Error() const {
    if (Reason == "checksum") {
        return "wrong check digit " + std::to_string(Given) + ", expected " + std::to_string(Expected) +
               " (" + Code + ")";
    }
    if (Reason == "non_digit") return "only digits are allowed";
    if (Reason == "length") {
        return "needs " + std::to_string(Lengths[1]) + " digits (or " + std::to_string(Lengths[0]) +
               " without check digit)";
    }
    return {};
}

InputError RetailCheck::inputError(std::string_view type) const {
    InputError e;
    if (!Reason.empty()) e.Code = "retail_" + Reason;
    e.Params = {
        {"type", std::string(type)},
        {"min", std::to_string(Lengths[0])},
        {"max", std::to_string(Lengths[1])},
        {"given", std::to_string(Given)},
        {"expected", std::to_string(Expected)},
        {"code", Code},
    };
    e.msg = "invalid " + std::string(type) + ": " + Error();
    return e;
}

}  // namespace barcodes
