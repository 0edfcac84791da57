/*
 * Formats value by a printf form; Hex("%04X", 42) gives "002A".
 */
#include "cli/output/hex.h"

#include <cstdio>

namespace vnxcam {

std::string Hex(const char* format, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace vnxcam
