#include "cli/output/printable.h"

#include <cstdint>
#include <cstdio>

namespace vnxcam {
namespace {

// The length of the valid UTF-8 sequence at text[at], 0 for none. Overlong
// forms, surrogates and values above U+10FFFF are not valid.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

// C0 controls, DEL, and the C1 controls U+0080 to U+009F (some terminals
// act on them as on ESC sequences).
bool IsControl(std::string_view text, std::size_t at, std::size_t length) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (length == 1) return lead < 0x20 || lead == 0x7F;
    return length == 2 && lead == 0xC2 && static_cast<std::uint8_t>(text[at + 1]) < 0xA0;
}

void AppendEscaped(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
        out += escaped;
    }
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const bool ascii = static_cast<std::uint8_t>(text[at]) < 0x80;
        const std::size_t length = ascii ? 1 : SequenceLength(text, at);
        const std::size_t taken = length == 0 ? 1 : length;
        if (length == 0 || IsControl(text, at, length)) {
            AppendEscaped(out, text.substr(at, taken));
        } else {
            out.append(text.substr(at, taken));
        }
        at += taken;
    }
    return out;
}

}  // namespace vnxcam
