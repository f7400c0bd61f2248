// What decoding one symbol's codewords yields.
#pragma once

#include <string>

namespace pdf417decode {

struct decoderResult {
    // The decoded text, UTF-8 unless a character-set decoder refused the
    // bytes (those are then kept as they were).
    std::string text;
    // The error-correction level as decimal text ("2" for level 2).
    std::string ecLevel;
    // Informational counts filled in after error correction.
    int errorsCorrected = 0;
    int erasures = 0;
    // The symbol held a Macro PDF417 control block (validated, not kept).
    bool macroBlock = false;
    // The character set of the last ECI met (iconv name), empty without one.
    std::string charset;
};

}  // namespace pdf417decode
