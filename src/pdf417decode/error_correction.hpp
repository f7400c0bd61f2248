// Reed-Solomon error correction of a PDF417 codeword list over GF(929):
// extended Euclidean algorithm, Chien search and Forney's formula.
#pragma once

#include <vector>

#include "pdf417decode/errors.hpp"
#include "pdf417decode/modulus_gf.hpp"

namespace pdf417decode {

// Corrects `received` (data and error-correction codewords, the last one of
// degree 0) in place and returns the number of codewords corrected. Every
// failure is of the checksum kind; a failure leaves the list as far as it
// was corrected.
result<int> correctErrors(std::vector<int>& received, int numECCodewords);

struct euclideanResult {
    modulusPoly sigma;  // error locator
    modulusPoly omega;  // error evaluator
};

result<euclideanResult> runEuclideanAlgorithm(modulusPoly a, modulusPoly b, int r);

// The error locations (inverses of the locator's roots), in order of the
// roots found.
result<std::vector<int>> findErrorLocations(const modulusPoly& errorLocator);

std::vector<int> findErrorMagnitudes(const modulusPoly& errorEvaluator, const modulusPoly& errorLocator,
                                     const std::vector<int>& errorLocations);

}  // namespace pdf417decode
