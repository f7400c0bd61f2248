// The barcode engine: symbologies, options, generation, input checks, SVG
// and PNG output, the retail check-digit validation and the reading engine.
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
