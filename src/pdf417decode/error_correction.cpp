/*
 * Corrects a PDF417 codeword list by Reed-Solomon decoding over the integers modulo 929. correct
 * computes syndromes, and runEuclideanAlgorithm turns them into an error locator and an error
 * evaluator. findErrorLocations finds the locator's roots by trying every nonzero element, and
 * findErrorMagnitudes applies Forney's formula. correct then subtracts each magnitude at its
 * position, and correctErrors turns any thrown std::exception into a checksum failure.
 */
#include "pdf417decode/error_correction.hpp"

#include <exception>
#include <utility>

namespace pdf417decode {

namespace {

result<int> correct(std::vector<int>& received, int numECCodewords) {
    const modulusGF& field = pdf417GF();
    // Inputs are checked before any arithmetic, so the tables are indexed only with field
    // elements.
    if (received.size() > static_cast<size_t>(field.modulus)) {
        return checksumFailure("more codewords than the field has elements");
    }
    if (numECCodewords < 0 || numECCodewords >= field.modulus) {
        return checksumFailure("impossible number of error-correction codewords");
    }
    for (int c : received) {
        if (c < 0 || c >= field.modulus) return checksumFailure("codeword out of range");
    }

    modulusPoly poly = newModulusPoly(field, received);
    std::vector<int> syndromes(static_cast<size_t>(numECCodewords), 0);
    bool error = false;
    // The syndrome for power i is the list evaluated at 3^i. They are stored highest power first,
    // so with 2 error-correction codewords the list is [p(9), p(3)].
    for (int i = numECCodewords; i > 0; i--) {
        int eval = poly.evaluateAt(field.exp(i));
        syndromes[static_cast<size_t>(numECCodewords - i)] = eval;
        if (eval != 0) error = true;
    }
    // All syndromes zero means no error, or no error-correction codewords at all, and the list is
    // left as it came.
    if (!error) return 0;

    modulusPoly syndrome = newModulusPoly(field, std::move(syndromes));
    auto euclid = runEuclideanAlgorithm(field.buildMonomial(numECCodewords, 1), syndrome, numECCodewords);
    if (!euclid) return base::fail(std::move(euclid).error());
    const modulusPoly& sigma = euclid->sigma;
    const modulusPoly& omega = euclid->omega;

    auto locations = findErrorLocations(sigma);
    if (!locations) return base::fail(std::move(locations).error());
    std::vector<int> magnitudes = findErrorMagnitudes(omega, sigma, *locations);

    int length = static_cast<int>(received.size());
    for (size_t i = 0; i < locations->size(); i++) {
        // The first codeword has the highest degree, so an error at degree k sits at index length
        // - 1 - k. In 10 codewords, a location of 9 (3^2) gives index 7.
        int position = length - 1 - field.log((*locations)[i]);
        if (position < 0) return checksumFailure("error location before the start of the codewords");
        received[static_cast<size_t>(position)] =
            field.subtract(received[static_cast<size_t>(position)], magnitudes[i]);
    }
    return static_cast<int>(locations->size());
}

}  // namespace

result<int> correctErrors(std::vector<int>& received, int numECCodewords) {
    try {
        return correct(received, numECCodewords);
    } catch (const std::exception& e) {
        return checksumFailure(e.what());
    }
}

result<euclideanResult> runEuclideanAlgorithm(modulusPoly a, modulusPoly b, int R) {
    const modulusGF& field = a.field();
    if (a.degree() < b.degree()) std::swap(a, b);

    modulusPoly rLast = a;
    modulusPoly r = b;
    modulusPoly tLast = field.zero;
    modulusPoly t = field.one;

    // Loops until deg r < R / 2 (integer division): with R = 4 the remainder must fall below
    // degree 2, so at most 2 errors can be located.
    while (r.degree() >= R / 2) {
        modulusPoly rLastLast = rLast;
        modulusPoly tLastLast = tLast;
        rLast = r;
        tLast = t;
        if (rLast.isZero()) return checksumFailure("zero remainder before the degree bound");

        r = rLastLast;
        modulusPoly q = field.zero;
        int denominatorLeadingTerm = rLast.coefficient(rLast.degree());
        int dltInverse = field.inverse(denominatorLeadingTerm);
        // Long division of rLastLast by rLast, one leading term per pass, leaving q as the
        // quotient and r as the remainder.
        while (r.degree() >= rLast.degree() && !r.isZero()) {
            int degreeDiff = r.degree() - rLast.degree();
            int scale = field.multiply(r.coefficient(r.degree()), dltInverse);
            q = q.add(field.buildMonomial(degreeDiff, scale));
            r = r.subtract(rLast.multiplyByMonomial(degreeDiff, scale));
        }
        // t becomes tLastLast - q * tLast, the next cofactor of the syndrome.
        t = q.multiply(tLast).subtract(tLastLast).negative();
    }

    int sigmaTildeAtZero = t.coefficient(0);
    if (sigmaTildeAtZero == 0) return checksumFailure("error locator has no constant term");
    int inverse = field.inverse(sigmaTildeAtZero);
    // Both are scaled by the same factor, so the locator's constant term becomes 1.
    return euclideanResult{t.multiplyScalar(inverse), r.multiplyScalar(inverse)};
}

result<std::vector<int>> findErrorLocations(const modulusPoly& errorLocator) {
    const modulusGF& field = errorLocator.field();
    int numErrors = errorLocator.degree();
    std::vector<int> locations;
    // Tries each nonzero element and stops once as many roots as the degree are found. A degree 0
    // locator yields no locations and succeeds.
    for (int i = 1; i < field.modulus && static_cast<int>(locations.size()) < numErrors; i++) {
        if (errorLocator.evaluateAt(i) == 0) locations.push_back(field.inverse(i));
    }
    if (static_cast<int>(locations.size()) != numErrors) {
        return checksumFailure("error locator roots do not match its degree");
    }
    return locations;
}

std::vector<int> findErrorMagnitudes(const modulusPoly& errorEvaluator, const modulusPoly& errorLocator,
                                     const std::vector<int>& errorLocations) {
    const modulusGF& field = errorLocator.field();
    int degree = errorLocator.degree();
    if (degree < 1) return {};
    std::vector<int> derivativeCoefficients(static_cast<size_t>(degree), 0);
    // Formal derivative: the x^(i-1) coefficient is i times the x^i coefficient. It is stored
    // highest degree first, hence index degree - i.
    for (int i = 1; i <= degree; i++) {
        derivativeCoefficients[static_cast<size_t>(degree - i)] =
            field.multiply(i, errorLocator.coefficient(i));
    }
    modulusPoly derivative = newModulusPoly(field, std::move(derivativeCoefficients));

    std::vector<int> magnitudes;
    magnitudes.reserve(errorLocations.size());
    for (int location : errorLocations) {
        // The inverse of a location is the locator's root, and the magnitude is -omega(root) /
        // sigma'(root).
        int x = field.inverse(location);
        int numerator = field.subtract(0, errorEvaluator.evaluateAt(x));
        int denominator = field.inverse(derivative.evaluateAt(x));
        magnitudes.push_back(field.multiply(numerator, denominator));
    }
    return magnitudes;
}

}  // namespace pdf417decode
