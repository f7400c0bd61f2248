// Failure values of the PDF417 reader. The kinds matter inside the reader
// (a checksum failure lets the caller try other codeword candidates, a
// format failure does not); the reader's entry reports every one of them
// to its caller as not-found.
#pragma once

#include <string>

#include "base/result.hpp"

namespace pdf417decode {

enum class errorKind { notFound, format, checksum };

struct decodeError {
    errorKind kind = errorKind::notFound;
    std::string message;
};

template <class T>
using result = base::Result<T, decodeError>;

inline base::Unexpected<decodeError> notFoundFailure(std::string message) {
    return {decodeError{errorKind::notFound, std::move(message)}};
}
inline base::Unexpected<decodeError> formatFailure(std::string message) {
    return {decodeError{errorKind::format, std::move(message)}};
}
inline base::Unexpected<decodeError> checksumFailure(std::string message) {
    return {decodeError{errorKind::checksum, std::move(message)}};
}

}  // namespace pdf417decode
