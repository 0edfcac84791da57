// Any bytes at any base address, formatted and parsed back, give the same
// address and bytes.
#include <cstdint>
#include <cstring>

#include "tests/fuzz/fuzz_input.h"
#include "text/dump_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto base = TakeLeadingNumber<std::uint32_t>(data, size);
    const auto count = static_cast<std::int32_t>(size);
    const ParsedDump parsed = ParseDumpText(FormatDumpText(data, base, count), count);
    if (count == 0) return parsed.hasAddress ? (__builtin_trap(), 0) : 0;
    if (!parsed.hasAddress || parsed.address != base || parsed.bytes.size() != size) __builtin_trap();
    if (std::memcmp(parsed.bytes.data(), data, size) != 0) __builtin_trap();
    return 0;
}
