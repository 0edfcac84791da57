// ParseDumpText on any bytes, with a maximum taken from the input: never a
// crash or a read past the text; never more bytes than the maximum.
#include <cstdint>
#include <string_view>

#include "tests/fuzz/fuzz_input.h"
#include "text/dump_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::int32_t max = TakeLeadingNumber<std::int32_t>(data, size) % 100000;
    const ParsedDump parsed = ParseDumpText(std::string_view(reinterpret_cast<const char*>(data), size), max);
    if (parsed.hasAddress != (size != 0)) __builtin_trap();
    if (parsed.bytes.size() > static_cast<std::size_t>(max < 0 ? 0 : max)) __builtin_trap();
    return 0;
}
