// The files that commands read, whole: when their command is checked and
// again when it runs. An InputError names the file and what is wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output/io.h"

namespace vnxcam {

// The whole content of a file, or of standard input for "-"; nothing, and
// problem says why, when it cannot be read.
std::optional<std::string> ReadInput(const std::string& path, Io& io, std::string& problem);

// Text without the UTF-8 byte-order mark that some editors put first.
std::string_view WithoutByteOrderMark(std::string_view text);

// A flash image: its bytes, of which it must have one at least.
std::vector<std::uint8_t> ReadImage(const std::string& file, Io& io);

// path with each {D} replaced by the device index, or x for none.
std::string ExpandDevice(const std::string& path, std::optional<std::uint16_t> device);

}  // namespace vnxcam
