#include "processing/processdata.h"

namespace nimb {
void processData(std::string_view, DisplayPort&, FilePort&) {}
} // namespace nimb
