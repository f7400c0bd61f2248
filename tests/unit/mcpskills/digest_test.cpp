// Digest: "sha256:" and the lower-case hex SHA-256 of the bytes, checked
// against reference digests at the lengths where the padding changes shape.
#include <gtest/gtest.h>

#include <string>

#include "mcpskills/mcpskills.hpp"

namespace {

// n bytes "abcdefghijklmnopqrstuvwxyzabc..."
std::string letters(size_t n) {
    std::string s;
    // Byte i is the letter at i mod 26, so a 27-byte string ends in "a".
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

// SHA-256 pads with one 0x80 byte and an 8-byte length inside 64-byte blocks. So 55 bytes still
// fit one block (55+1+8=64) while 56 need two, and 119 and 120 mark the same step from two blocks
// to three; 63, 64 and 65 straddle a block edge.
TEST(Digest, MatchesReferenceDigestsAcrossBlockBoundaries) {
    struct Case {
        std::string data;
        const char* hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string("\x00\xff\xfe", 3), "d590f90f7944340fb253f0c59cb89fd41d4ec255ff246f524f8f7c94f0a233e5"},
        {letters(55), "595615dbe4f0f407ae397d08b4c2cb870cb9b0e11937416f950c5160acf9c005"},
        {letters(56), "784f623b787495078e93ff28a25b581df0584055a7e71d8cd90c454716b92f51"},
        {letters(63), "5ca3e1ef5207490eac01a795e5cc94d59582a5118bf9534665c8668d87aa647c"},
        {letters(64), "2fcd5a0d60e4c941381fcc4e00a4bf8be422c3ddfafb93c809e8d1e2bfffae8e"},
        {letters(65), "1b3cd1877ab2f2f19f7be001722554f336cb799df0329de0bb4c118dc6abc06d"},
        {letters(119), "faef67da856d6fd9c8d12f9ed0a4fefd3cf0ce085ab43e2907418d457e3c354b"},
        {letters(120), "c9512b08619c19fbb503c7da6b46ef20301e5f7a7a5f43989182398536f5c5c8"},
        {letters(1000), "915e53a44c18b19bb06ba5b3f5fcaf1dc4651e8404c63425cfc6174e74659d87"},
    };
    for (const Case& c : cases) {
        // Failures are labelled with the input length, since the data itself is long or binary.
        SCOPED_TRACE(c.data.size());
        EXPECT_EQ(mcpskills::Digest(c.data), std::string("sha256:") + c.hex);
    }
}

}  // namespace
