#pragma once

#include "processing/ports.h"

#include <string_view>

namespace nimb {

// Turns the text of one cycle file into the station list and writes
// raw_METAR.rwx and METAR.rwx as the switches of the run say. The text is
// taken as bytes; it is not copied.
void processData(std::string_view text, DisplayPort& display, FilePort& files);

} // namespace nimb
