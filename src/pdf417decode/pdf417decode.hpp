// The PDF417 reader: detection of symbols in a grey image, codeword reading,
// error correction over GF(929) and decoding of the codewords into text.
#pragma once

#include "pdf417decode/binarizer.hpp"
#include "pdf417decode/bit_matrix.hpp"
#include "pdf417decode/bitstream.hpp"
#include "pdf417decode/decoder_result.hpp"
#include "pdf417decode/detector.hpp"
#include "pdf417decode/eci.hpp"
#include "pdf417decode/error_correction.hpp"
#include "pdf417decode/errors.hpp"
#include "pdf417decode/modulus_gf.hpp"
#include "pdf417decode/reader.hpp"
#include "pdf417decode/scanning_decoder.hpp"
