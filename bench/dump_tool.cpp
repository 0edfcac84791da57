// A stream filter over the dump text, so that it can be timed beside xxd on
// the same files: "format" turns bytes into dump text, "parse" turns dump
// text back into bytes. Both work in blocks, as xxd does.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "text/dump_text.h"

namespace {

constexpr std::size_t kBlock = 1 << 20;  // a multiple of 16: each block starts a line

int Format(std::FILE* in, std::FILE* out) {
    std::vector<std::uint8_t> bytes(kBlock);
    std::uint32_t address = 0;
    std::size_t got;
    while ((got = std::fread(bytes.data(), 1, bytes.size(), in)) > 0) {
        const std::string text = FormatDumpText(bytes.data(), address, static_cast<std::int32_t>(got));
        std::fwrite(text.data(), 1, text.size(), out);
        address += static_cast<std::uint32_t>(got);
    }
    return 0;
}

// Each block is cut after its last line end, so every block starts with a
// line's address token, as the whole text would.
int Parse(std::FILE* in, std::FILE* out) {
    std::string pending;
    std::vector<char> block(kBlock);
    std::size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), in)) > 0) {
        pending.append(block.data(), got);
        const std::size_t cut = pending.rfind('\n');
        if (cut == std::string::npos) continue;
        const ParsedDump parsed = ParseDumpText(std::string_view(pending).substr(0, cut + 1), INT32_MAX);
        std::fwrite(parsed.bytes.data(), 1, parsed.bytes.size(), out);
        pending.erase(0, cut + 1);
    }
    const ParsedDump rest = ParseDumpText(pending, INT32_MAX);
    std::fwrite(rest.bytes.data(), 1, rest.bytes.size(), out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "format") == 0) return Format(stdin, stdout);
    if (argc == 2 && std::strcmp(argv[1], "parse") == 0) return Parse(stdin, stdout);
    std::fprintf(stderr, "usage: dump_tool format|parse < input > output\n");
    return 2;
}
