// Any bytes at any base address: formatted as the reference formatter does,
// and parsed back to the same address and bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "tests/reference_conversions.h"
#include "text/dump_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto base = TakeLeadingNumber<std::uint32_t>(data, size);
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto count = static_cast<std::int32_t>(size);
    const std::string text = FormatDumpText(data, base, count);
    if (text != reference::Dump(bytes, base)) __builtin_trap();
    const ParsedDump parsed = ParseDumpText(text, count);
    if (parsed.hasAddress != (count != 0)) __builtin_trap();
    if (count != 0 && parsed.address != base) __builtin_trap();
    if (parsed.bytes != bytes) __builtin_trap();
    return 0;
}
