/*
 * Converts between UTF-8 and UTF-16 one code point at a time. DecodeUtf8 reads each code point
 * from the UTF-8, giving U+FFFD for any invalid sequence, and AppendUtf16 writes it out. In the
 * other direction, surrogate pairs are joined into one code point and AppendUtf8 encodes it. Each
 * output reserves as many units as the input has, as a first guess at its size.
 */
#include "platform/unicode.h"

#include <cstdint>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out += static_cast<char16_t>(code);
    } else {
        // For U+1F600, 0x1F600 − 0x10000 = 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and
        // the low unit is 0xDC00 + 0x200 = 0xDE00.
        code -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (code >> 10));
        out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
}

void AppendUtf8(std::string& out, char32_t code) {
    // One to four bytes, by range: below 0x80, 0x800, 0x10000, and anything above.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Decodes one character at pos and moves past it; an invalid sequence gives
// U+FFFD and moves past its first byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<std::uint8_t>(text[pos++]);
    if (lead < 0x80) return lead;
    int length;
    char32_t code;
    char32_t least;
    // The leads C0 and C1 could only begin overlong two-byte forms, and leads above F4 would give
    // code points past U+10FFFF, so all of these give U+FFFD.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 1, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 2, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 3, code = lead & 0x07, least = 0x10000;
    } else {
        return kReplacement;
    }
    // A sequence cut off at the end gives U+FFFD, and its remaining bytes are then decoded one at
    // a time.
    if (pos + static_cast<std::size_t>(length) > text.size()) return kReplacement;
    for (int i = 0; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[pos + static_cast<std::size_t>(i)]);
        // On failure pos is still just past the lead byte, so the bad byte is decoded again as a
        // new lead.
        if ((next & 0xC0) != 0x80) return kReplacement;
        code = (code << 6) | (next & 0x3F);
    }
    // Rejects overlong forms, where E0 80 80 gives 0 < 0x800, as well as code points past U+10FFFF
    // and surrogates.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kReplacement;
    pos += static_cast<std::size_t>(length);
    return code;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) AppendUtf16(out, DecodeUtf8(text, pos));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // A high surrogate with no low surrogate after it, or a low surrogate on its own,
            // becomes U+FFFD.
            code = kReplacement;
        }
        AppendUtf8(out, code);
    }
    return out;
}

}  // namespace platform
