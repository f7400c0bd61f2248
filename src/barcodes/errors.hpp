// Error values of the generation engine.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"

namespace barcodes {

// A refusal of user input: a machine-readable code, named parameters and the
// message shown to the caller.
struct InputError {
    std::string Code;
    std::map<std::string, std::string> Params;  // empty when there are none
    std::string msg;

    const std::string& Error() const { return msg; }
};

// The error of a generation call: always a readable message; when the input
// was refused, also the InputError it came from.
struct GenError {
    std::string message;
    std::optional<InputError> input;

    GenError() = default;
    GenError(InputError e) : message(e.msg), input(std::move(e)) {}  // NOLINT: implicit by design
    GenError(base::Error e) : message(std::move(e.message)) {}       // NOLINT: implicit by design

    bool isInput() const { return input.has_value(); }
    // The input error code, or empty for a plain error.
    std::string_view code() const { return input ? std::string_view(input->Code) : std::string_view(); }
};

// The text of the engine's error for a name outside AllTypes.
inline constexpr std::string_view errUnsupportedType = "unsupported barcode type";

// "unsupported_type" for the given name.
InputError unsupportedTypeError(std::string_view type);

// "encoder": an encoder's failure, with the quoted input cut off.
InputError encoderError(std::string_view type, std::string_view encoderMessage);

}  // namespace barcodes
