// The input of the write commands' --from: dump text, one line per address.
// A line is ADDR, an optional colon, then 1 to 16 bytes separated by blanks
// or commas (a trailing comma allowed, 0x allowed); the bytes go to ADDR and
// the addresses after it. Blank lines and lines whose first non-blank
// character is # or ; are comments. So what a read prints loads back as it
// stands, and so does a register table of lines like "3100: 7E".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output/io.h"

namespace vnxcam {

struct Block {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
    int line = 0;  // where it stands in its file

    bool operator==(const Block&) const = default;
};

// The blocks of text in file order. A bad line is an InputError "NAME:LINE:
// what is wrong".
std::vector<Block> ParseDumpInput(const std::string& name, std::string_view text);

// The blocks of the file from ("-": standard input), each within the
// space's registers up to lastRegister.
std::vector<Block> ReadDumpInput(std::uint32_t lastRegister, const std::string& from, Io& io);

// An InputError after where when block runs past lastRegister.
void CheckFits(std::uint32_t lastRegister, const Block& block, const std::string& where);

// A register address with as many digits as the space's addresses have.
std::string RegisterText(std::uint32_t value, std::uint32_t lastRegister);

}  // namespace vnxcam
