/*
 * Detects symbols in the grey image, then reads each one from the detected black matrix, using
 * codeword width bounds taken from its vertices, and pairs its text with those vertices, its level
 * and the rotation.
 */
#include "pdf417decode/reader.hpp"

#include "pdf417decode/scanning_decoder.hpp"

namespace pdf417decode {

result<std::vector<readingResult>> Reader::DecodeMultiple(const luminanceView& image) const {
    auto detected = detect(image, true);
    if (!detected) return notFoundFailure("no black matrix");
    std::vector<readingResult> results;
    for (const vertexList& points : detected->points) {
        // Vertices 4 to 7 serve as the corners; one failing symbol fails the whole call.
        auto decoded = scanDecode(detected->bits, points[4], points[5], points[6], points[7],
                                  minCodewordWidth(points), maxCodewordWidth(points));
        if (!decoded) return notFoundFailure(std::move(decoded).error().message);
        results.push_back(
            readingResult{std::move(decoded->text), points, decoded->ecLevel, detected->rotation});
    }
    if (results.empty()) return notFoundFailure("no PDF417 symbol");
    return results;
}

}  // namespace pdf417decode
