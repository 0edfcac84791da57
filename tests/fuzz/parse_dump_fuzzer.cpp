// ParseDumpText on any bytes, with a maximum taken from the input, against
// the reference parser: the same address, the same bytes.
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_input.h"
#include "tests/reference_conversions.h"
#include "text/dump_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::int32_t max = TakeLeadingNumber<std::int32_t>(data, size) % 100000;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ParsedDump parsed = ParseDumpText(text, max);
    const reference::Parsed expected = reference::ParseDump(text, max < 0 ? 0 : static_cast<std::size_t>(max));
    if (parsed.hasAddress != expected.hasAddress || parsed.address != expected.address) __builtin_trap();
    if (parsed.bytes != expected.bytes) __builtin_trap();
    return 0;
}
