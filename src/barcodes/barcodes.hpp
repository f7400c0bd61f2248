// The barcode generation engine: symbologies, options, generation, input
// checks, SVG and PNG output and the retail check-digit validation.
#pragma once

#include "barcodes/checks.hpp"
#include "barcodes/errors.hpp"
#include "barcodes/generate.hpp"
#include "barcodes/image.hpp"
#include "barcodes/png.hpp"
#include "barcodes/read/read.hpp"
#include "barcodes/retail.hpp"
#include "barcodes/svg.hpp"
#include "barcodes/types.hpp"
