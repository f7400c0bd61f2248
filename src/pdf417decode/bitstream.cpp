/*
 * Turns the corrected codewords of a PDF417 symbol into text. decodeBitStream checks the length
 * descriptor in codeword 0 and the range of the data codewords, then walks them from index 1,
 * starting in text compaction. At each mode codeword it hands the rest of the data to
 * textCompaction, byteCompaction or numericCompaction. Each of these appends to one shared
 * eciStringBuilder and returns the index of the first codeword it did not consume. Each segment
 * reader stops at dataEnd, so codewords after the data region are not read as data. Macro control
 * blocks are checked by decodeMacroBlock but add nothing to the text.
 */
#include "pdf417decode/bitstream.hpp"

#include <algorithm>
#include <array>
#include <boost/multiprecision/cpp_int.hpp>
#include <charconv>
#include <cstdint>
#include <exception>
#include <string_view>

namespace pdf417decode {

namespace {

using boost::multiprecision::cpp_int;

// Characters for values 0..24 of the mixed sub-mode and 0..28 of the punctuation sub-mode; the
// higher values are mode switches handled in the decoder.
constexpr std::string_view kMixedChars = "0123456789&\r\t,:#-.$/+%*=^";
constexpr std::string_view kPunctChars = ";<>@[\\]_`~!\r\t,:\n-.$/\"|*()?{}'";
static_assert(kMixedChars.size() == 25);
static_assert(kPunctChars.size() == 29);

// At most 15 codewords per numeric group, so 900^14 is the highest power a group from
// numericCompaction uses.
constexpr int kMaxNumericCodewords = 15;

// 900^0 to 900^15.
const std::array<cpp_int, 16>& exp900() {
    static const std::array<cpp_int, 16> table = [] {
        std::array<cpp_int, 16> t;
        t[0] = 1;
        for (size_t i = 1; i < t.size(); i++) t[i] = t[i - 1] * 900;
        return t;
    }();
    return table;
}
// Builds the table during static initialisation rather than on the first numeric group.
[[maybe_unused]] const auto& builtAtStartup = exp900();

// The end of the data: the length descriptor, kept inside the list.
int dataEnd(const std::vector<int>& codewords) {
    if (codewords.empty()) return 0;
    // A descriptor below 0 or above the list size is clamped, so the segment readers never index
    // past the list.
    return std::clamp(codewords[0], 0, static_cast<int>(codewords.size()));
}

int at(const std::vector<int>& codewords, int index) {
    return codewords[static_cast<size_t>(index)];
}

result<decoderResult> decode(const std::vector<int>& codewords, const std::string& ecLevel) {
    if (codewords.empty()) return formatFailure("no codewords");
    int n = codewords[0];
    // n counts the descriptor itself, so n = 1 means there are no data codewords.
    if (n < 0 || n > static_cast<int>(codewords.size())) return formatFailure("impossible length descriptor");
    for (int i = 1; i < n; i++) {
        if (at(codewords, i) < 0 || at(codewords, i) > 928) return formatFailure("codeword out of range");
    }

    eciStringBuilder builder;
    bool macroBlock = false;
    // Data begins in text compaction without a latch codeword.
    auto next = textCompaction(codewords, 1, builder);
    if (!next) return base::fail(std::move(next).error());
    int index = *next;
    while (index < n) {
        int code = at(codewords, index++);
        switch (code) {
            case kTextCompactionModeLatch:
                next = textCompaction(codewords, index, builder);
                break;
            case kByteCompactionModeLatch:
            case kByteCompactionModeLatch6:
                next = byteCompaction(code, codewords, index, builder);
                break;
            case kNumericCompactionModeLatch:
                next = numericCompaction(codewords, index, builder);
                break;
            case kModeShiftToByteCompactionMode:
                if (index >= n) return formatFailure("shift to byte without a codeword after it");
                // Only the low 8 bits of the codeword after 913 become the byte.
                builder.appendByte(static_cast<uint8_t>(at(codewords, index++) & 0xff));
                next = index;
                break;
            case kMacroPDF417Terminator:
            case kBeginMacroPDF417OptionalField:
                return formatFailure("macro field outside a macro control block");
            case kECIUserDefined:
                // A user-defined ECI has its one parameter codeword skipped unread; a
                // general-purpose ECI skips two.
                next = index + 1;
                break;
            case kECIGeneralPurpose:
                next = index + 2;
                break;
            case kECICharset: {
                if (index >= n) return formatFailure("ECI without an assignment number");
                auto eci = builder.appendECI(at(codewords, index++));
                if (!eci) return base::fail(std::move(eci).error());
                next = index;
                break;
            }
            case kBeginMacroPDF417ControlBlock:
                // On success the macro reader returns the data end, so the loop stops after it.
                next = decodeMacroBlock(codewords, index);
                if (next) macroBlock = true;
                break;
            default:
                // Any other codeword, whether data or a mode codeword not listed above, re-enters
                // text compaction at that codeword itself, hence index - 1.
                next = textCompaction(codewords, index - 1, builder);
                break;
        }
        if (!next) return base::fail(std::move(next).error());
        index = *next;
    }
    // A symbol whose only content is a macro block is accepted with empty text.
    if (builder.isEmpty() && !macroBlock) return formatFailure("no data in the symbol");
    builder.flush();

    decoderResult out;
    out.text = builder.String();
    out.ecLevel = ecLevel;
    out.macroBlock = macroBlock;
    out.charset = std::string(builder.charset());
    return out;
}

}  // namespace

// Any std::exception thrown while decoding is returned as a format failure instead of propagating.
result<decoderResult> decodeBitStream(const std::vector<int>& codewords, const std::string& ecLevel) {
    try {
        return decode(codewords, ecLevel);
    } catch (const std::exception& e) {
        return formatFailure(e.what());
    }
}

// Gathers the segment as base-30 values first and decodes them in one pass, so sub-mode state
// carries across codeword boundaries. Each data codeword gives two values: 64 gives 2 then 4.
// byteData runs parallel to textData and holds a byte only at a 913 entry. Returns the index of
// the mode codeword that ended the segment, left unread, or the data end.
result<int> textCompaction(const std::vector<int>& codewords, int codeIndex, eciStringBuilder& result) {
    if (codeIndex < 0) return formatFailure("negative codeword index");
    int n = dataEnd(codewords);
    std::vector<int> textData;
    std::vector<int> byteData;
    auto startList = [&] {
        // Room for two values per remaining codeword.
        size_t room = static_cast<size_t>(std::max(0, 2 * (n - codeIndex)));
        textData.clear();
        byteData.clear();
        textData.reserve(room);
        byteData.reserve(room);
    };
    startList();
    textMode subMode = textMode::alpha;
    bool end = false;
    while (codeIndex < n && !end) {
        int code = at(codewords, codeIndex++);
        if (code < kTextCompactionModeLatch) {
            textData.push_back(code / 30);
            textData.push_back(code % 30);
            byteData.push_back(0);
            byteData.push_back(0);
            continue;
        }
        switch (code) {
            case kTextCompactionModeLatch:
                // A 900 inside the segment stays in the list as a value that resets the sub-mode
                // to alpha when decoded.
                textData.push_back(kTextCompactionModeLatch);
                byteData.push_back(0);
                break;
            case kModeShiftToByteCompactionMode:
                if (codeIndex >= n) return formatFailure("shift to byte without a codeword after it");
                textData.push_back(kModeShiftToByteCompactionMode);
                byteData.push_back(at(codewords, codeIndex++));
                break;
            case kECICharset: {
                // Text before the ECI is decoded now, under the character set in force so far, and
                // its latched sub-mode carries on into the text after it.
                subMode = decodeTextCompaction(textData, byteData, static_cast<int>(textData.size()), result,
                                               subMode);
                if (codeIndex >= n) return formatFailure("ECI without an assignment number");
                auto eci = result.appendECI(at(codewords, codeIndex++));
                if (!eci) return base::fail(std::move(eci).error());
                startList();
                break;
            }
            case kByteCompactionModeLatch:
            case kNumericCompactionModeLatch:
            case kMacroPDF417Terminator:
            case kBeginMacroPDF417OptionalField:
            case kByteCompactionModeLatch6:
            case kBeginMacroPDF417ControlBlock:
                // Steps back so that the caller reads this mode codeword and starts its segment.
                codeIndex--;
                end = true;
                break;
            default:
                // Other mode codewords carry nothing inside a text segment.
                break;
        }
    }
    // The returned sub-mode is dropped, so each text segment starts in alpha.
    decodeTextCompaction(textData, byteData, static_cast<int>(textData.size()), result, subMode);
    return codeIndex;
}

// Runs the sub-mode state machine over the values. A latch changes the sub-mode for all later
// values; a shift changes it for one value only, then the sub-mode before the shift returns.
// Example in lower: 27 shifts to alphaShift, then 0 gives 'A' and lower resumes. The return value
// is the last latched sub-mode, so a shift still pending at the end does not carry over.
textMode decodeTextCompaction(const std::vector<int>& textData, const std::vector<int>& byteData, int length,
                              eciStringBuilder& result, textMode startMode) {
    textMode subMode = startMode;
    textMode priorToShiftMode = startMode;
    textMode latchedMode = startMode;
    auto latch = [&](textMode m) {
        subMode = m;
        latchedMode = m;
    };
    auto shift = [&](textMode m) {
        priorToShiftMode = subMode;
        subMode = m;
    };
    // Never reads past either list, whatever length says.
    int count = std::min({length, static_cast<int>(textData.size()), static_cast<int>(byteData.size())});
    for (int i = 0; i < count; i++) {
        int value = textData[static_cast<size_t>(i)];
        // Only the low 8 bits of the stored codeword are used.
        auto storedByte = static_cast<uint8_t>(byteData[static_cast<size_t>(i)] & 0xff);
        int ch = -1;
        switch (subMode) {
            case textMode::alpha:
            case textMode::lower:
                if (value >= 0 && value < 26) {
                    ch = (subMode == textMode::alpha ? 'A' : 'a') + value;
                } else if (value == 26) {
                    ch = ' ';
                } else if (value == 27) {
                    // 27 is a latch to lower case in alpha, but a one-value shift to upper case in
                    // lower.
                    if (subMode == textMode::alpha) {
                        latch(textMode::lower);
                    } else {
                        shift(textMode::alphaShift);
                    }
                } else if (value == 28) {
                    latch(textMode::mixed);
                } else if (value == 29) {
                    shift(textMode::punctShift);
                } else if (value == kModeShiftToByteCompactionMode) {
                    // 913 emits the byte that followed it in the codewords without changing the
                    // sub-mode.
                    ch = storedByte;
                } else if (value == kTextCompactionModeLatch) {
                    latch(textMode::alpha);
                }
                break;
            case textMode::mixed:
                if (value >= 0 && value < 25) {
                    ch = static_cast<unsigned char>(kMixedChars[static_cast<size_t>(value)]);
                } else if (value == 25) {
                    latch(textMode::punct);
                } else if (value == 26) {
                    ch = ' ';
                } else if (value == 27) {
                    latch(textMode::lower);
                } else if (value == 28 || value == kTextCompactionModeLatch) {
                    latch(textMode::alpha);
                } else if (value == 29) {
                    shift(textMode::punctShift);
                } else if (value == kModeShiftToByteCompactionMode) {
                    ch = storedByte;
                }
                break;
            case textMode::punct:
                if (value >= 0 && value < 29) {
                    ch = static_cast<unsigned char>(kPunctChars[static_cast<size_t>(value)]);
                } else if (value == 29 || value == kTextCompactionModeLatch) {
                    latch(textMode::alpha);
                } else if (value == kModeShiftToByteCompactionMode) {
                    ch = storedByte;
                }
                break;
            case textMode::alphaShift:
                // The shift lasts for this one value, whatever that value is.
                subMode = priorToShiftMode;
                if (value >= 0 && value < 26) {
                    ch = 'A' + value;
                } else if (value == 26) {
                    ch = ' ';
                } else if (value == kTextCompactionModeLatch) {
                    subMode = textMode::alpha;
                }
                break;
            case textMode::punctShift:
                subMode = priorToShiftMode;
                if (value >= 0 && value < 29) {
                    ch = static_cast<unsigned char>(kPunctChars[static_cast<size_t>(value)]);
                } else if (value == 29 || value == kTextCompactionModeLatch) {
                    subMode = textMode::alpha;
                } else if (value == kModeShiftToByteCompactionMode) {
                    ch = storedByte;
                }
                break;
        }
        if (ch >= 0) result.appendByte(static_cast<uint8_t>(ch));
    }
    return latchedMode;
}

// Decodes groups of five codewords as six bytes. A full group is read that way only in mode 924 or
// when another data codeword follows it. Otherwise the remaining codewords give one byte each.
// Example, mode 901 with 7 codewords: the first 5 give 6 bytes and the last 2 give 2 bytes; with
// exactly 5, all five become single bytes. ECI codewords switch the charset between groups. Stops
// at any other codeword of 900 or above and returns its index.
result<int> byteCompaction(int mode, const std::vector<int>& codewords, int codeIndex,
                           eciStringBuilder& result) {
    if (codeIndex < 0) return formatFailure("negative codeword index");
    int n = dataEnd(codewords);
    bool end = false;
    while (codeIndex < n && !end) {
        while (codeIndex < n && at(codewords, codeIndex) == kECICharset) {
            if (codeIndex + 1 >= n) return formatFailure("ECI without an assignment number");
            auto eci = result.appendECI(at(codewords, codeIndex + 1));
            if (!eci) return base::fail(std::move(eci).error());
            codeIndex += 2;
        }
        if (codeIndex >= n || at(codewords, codeIndex) >= kTextCompactionModeLatch) break;

        int groupStart = codeIndex;
        // Five codewords stay below 900^5, which fits in 64 bits.
        uint64_t value = 0;
        int count = 0;
        do {
            value = value * 900 + static_cast<uint64_t>(at(codewords, codeIndex++));
            count++;
        } while (count < 5 && codeIndex < n && at(codewords, codeIndex) < kTextCompactionModeLatch);

        bool moreData = codeIndex < n && at(codewords, codeIndex) < kTextCompactionModeLatch;
        if (count == 5 && (mode == kByteCompactionModeLatch6 || moreData)) {
            // The low 48 bits, most significant byte first.
            for (int shiftBits = 40; shiftBits >= 0; shiftBits -= 8) {
                result.appendByte(static_cast<uint8_t>((value >> shiftBits) & 0xff));
            }
            continue;
        }

        // The final run: one byte per codeword, to the end of the segment.
        codeIndex = groupStart;
        while (codeIndex < n) {
            int code = at(codewords, codeIndex);
            if (code < kTextCompactionModeLatch) {
                result.appendByte(static_cast<uint8_t>(code & 0xff));
                codeIndex++;
            } else if (code == kECICharset) {
                if (codeIndex + 1 >= n) return formatFailure("ECI without an assignment number");
                auto eci = result.appendECI(at(codewords, codeIndex + 1));
                if (!eci) return base::fail(std::move(eci).error());
                codeIndex += 2;
            } else {
                break;
            }
        }
        end = true;
    }
    return codeIndex;
}

// Collects up to 15 data codewords per group. A group is converted to digits when it is full, at a
// 902 codeword, or at the end of the data. Codewords of 900 or above that are not listed below are
// skipped. Returns the index of the mode codeword that ended the segment, left unread, or the data
// end.
result<int> numericCompaction(const std::vector<int>& codewords, int codeIndex, eciStringBuilder& result) {
    if (codeIndex < 0) return formatFailure("negative codeword index");
    int n = dataEnd(codewords);
    std::vector<int> group;
    group.reserve(kMaxNumericCodewords);
    bool end = false;
    while (codeIndex < n && !end) {
        int code = at(codewords, codeIndex++);
        // Reaching the data end makes the pending group convert in this same pass.
        if (codeIndex == n) end = true;
        if (code < kTextCompactionModeLatch) {
            group.push_back(code);
        } else {
            switch (code) {
                case kTextCompactionModeLatch:
                case kByteCompactionModeLatch:
                case kByteCompactionModeLatch6:
                case kBeginMacroPDF417ControlBlock:
                case kBeginMacroPDF417OptionalField:
                case kMacroPDF417Terminator:
                case kECICharset:
                    codeIndex--;
                    end = true;
                    break;
                default:
                    break;
            }
        }
        bool full = static_cast<int>(group.size()) == kMaxNumericCodewords;
        if (!group.empty() && (full || code == kNumericCompactionModeLatch || end)) {
            auto digits = decodeBase900toBase10(group);
            if (!digits) return base::fail(std::move(digits).error());
            result.appendString(*digits);
            group.clear();
        }
    }
    return codeIndex;
}

// Evaluates the codewords as one base-900 number, most significant first, then drops the leading
// 1, which is what preserves leading zeros. Example: [1, 100] is 1 * 900 + 100 = 1000, giving
// "000". A value without a leading 1, zero included, fails.
result<std::string> decodeBase900toBase10(std::span<const int> codewords) {
    const auto& powers = exp900();
    // More than 16 codewords would need powers beyond the table.
    if (codewords.size() > powers.size()) return formatFailure("numeric group too long");
    cpp_int value = 0;
    size_t count = codewords.size();
    for (size_t i = 0; i < count; i++) value += powers[count - 1 - i] * codewords[i];
    std::string digits = value.str();
    if (digits.empty() || digits[0] != '1') return formatFailure("numeric group without its leading 1");
    return digits.substr(1);
}

// Checks the layout of a macro control block. It reads two codewords of segment index, then a
// non-empty file identifier that runs up to the first 922 or 923, then optional fields. Each field
// is a 923, a designator, and a text or numeric value. Field values are decoded into local
// builders, so none reach the symbol's text. Success only comes after everything up to the data
// end has been consumed.
result<int> decodeMacroBlock(const std::vector<int>& codewords, int codeIndex) {
    int n = dataEnd(codewords);
    if (codeIndex < 0 || codeIndex + 2 > n) return formatFailure("macro block without a segment index");
    auto segmentIndex =
        decodeBase900toBase10(std::span<const int>(codewords).subspan(static_cast<size_t>(codeIndex), 2));
    if (!segmentIndex) return base::fail(std::move(segmentIndex).error());
    codeIndex += 2;

    int fileIdStart = codeIndex;
    while (codeIndex < n && at(codewords, codeIndex) != kMacroPDF417Terminator &&
           at(codewords, codeIndex) != kBeginMacroPDF417OptionalField) {
        codeIndex++;
    }
    if (codeIndex == fileIdStart) return formatFailure("macro block without a file identifier");

    while (codeIndex < n) {
        int code = at(codewords, codeIndex);
        if (code == kMacroPDF417Terminator) {
            // A 922 is skipped wherever it appears among the fields.
            codeIndex++;
            continue;
        }
        if (code != kBeginMacroPDF417OptionalField)
            return formatFailure("unexpected codeword in a macro block");
        codeIndex++;
        if (codeIndex >= n) return formatFailure("macro field without a designator");
        int designator = at(codewords, codeIndex++);
        switch (designator) {
            case 0:    // file name
            case 3:    // sender
            case 4: {  // addressee
                eciStringBuilder field;
                auto next = textCompaction(codewords, codeIndex, field);
                if (!next) return base::fail(std::move(next).error());
                codeIndex = *next;
                break;
            }
            case 1:    // segment count
            case 2:    // time stamp
            case 5:    // file size
            case 6: {  // checksum
                eciStringBuilder field;
                auto next = numericCompaction(codewords, codeIndex, field);
                if (!next) return base::fail(std::move(next).error());
                codeIndex = *next;
                field.flush();
                const std::string& digits = field.String();
                int64_t number = 0;
                // The field's digits must parse whole into an int64_t, so an empty or overlong
                // number fails.
                auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
                if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
                    return formatFailure("macro field is not a 64-bit number");
                }
                break;
            }
            default:
                return formatFailure("unknown macro field designator " + std::to_string(designator));
        }
    }
    return codeIndex;
}

}  // namespace pdf417decode
