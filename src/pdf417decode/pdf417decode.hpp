// The PDF417 reader: error correction over GF(929) and decoding of the
// corrected codewords into text.
#pragma once

#include "pdf417decode/bitstream.hpp"
#include "pdf417decode/decoder_result.hpp"
#include "pdf417decode/eci.hpp"
#include "pdf417decode/error_correction.hpp"
#include "pdf417decode/errors.hpp"
#include "pdf417decode/modulus_gf.hpp"
