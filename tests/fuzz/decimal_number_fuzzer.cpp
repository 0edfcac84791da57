// ParseDecimalNumber on any bytes, against the host's strtoll clamped to
// the 32-bit range.
#include <cstdint>
#include <string>

#include "tests/reference_conversions.h"
#include "text/dump_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (ParseDecimalNumber(text) != reference::DecimalNumber(text)) __builtin_trap();
    return 0;
}
