// Decoding of a corrected PDF417 codeword list into text: text, byte and
// numeric compaction, ECI character sets and Macro PDF417 control blocks.
//
// The list's first codeword n is the symbol length descriptor; positions
// 1 to n - 1 hold the data (error-correction codewords after them are not
// read). Every failure is of the format kind.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "pdf417decode/decoder_result.hpp"
#include "pdf417decode/eci.hpp"
#include "pdf417decode/errors.hpp"

namespace pdf417decode {

// Mode codewords.
inline constexpr int kTextCompactionModeLatch = 900;
inline constexpr int kByteCompactionModeLatch = 901;
inline constexpr int kNumericCompactionModeLatch = 902;
inline constexpr int kModeShiftToByteCompactionMode = 913;
inline constexpr int kMacroPDF417Terminator = 922;
inline constexpr int kBeginMacroPDF417OptionalField = 923;
inline constexpr int kByteCompactionModeLatch6 = 924;
inline constexpr int kECIUserDefined = 925;
inline constexpr int kECIGeneralPurpose = 926;
inline constexpr int kECICharset = 927;
inline constexpr int kBeginMacroPDF417ControlBlock = 928;

// Text compaction sub-modes and the two one-character shift states.
enum class textMode { alpha, lower, mixed, punct, alphaShift, punctShift };

// Decodes the data codewords; `ecLevel` is stored in the result unchanged.
result<decoderResult> decodeBitStream(const std::vector<int>& codewords, const std::string& ecLevel);

// Each returns the index of the first codeword not consumed.
result<int> textCompaction(const std::vector<int>& codewords, int codeIndex, eciStringBuilder& result);
result<int> byteCompaction(int mode, const std::vector<int>& codewords, int codeIndex,
                           eciStringBuilder& result);
result<int> numericCompaction(const std::vector<int>& codewords, int codeIndex, eciStringBuilder& result);
// Validates a Macro PDF417 control block starting after its 928.
result<int> decodeMacroBlock(const std::vector<int>& codewords, int codeIndex);

// Interprets text compaction values (0 to 29, and the markers 900 and 913
// whose byte is stored beside it); returns the latched sub-mode.
textMode decodeTextCompaction(const std::vector<int>& textData, const std::vector<int>& byteData, int length,
                              eciStringBuilder& result, textMode startMode);

// The decimal digits of a group of base-900 codewords, without the leading
// digit 1 that every group carries (format failure when it is missing).
result<std::string> decodeBase900toBase10(std::span<const int> codewords);

}  // namespace pdf417decode
