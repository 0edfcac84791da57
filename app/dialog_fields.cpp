/*
 * Connects dialog controls to the text parsers and formatters. Fields are read as text and handed
 * to ParseHexNumber or ParseDecimalNumber, and read results reach the Context box through
 * FormatDumpText. Writes read the box back through ParseDumpText. ReadContextBox is the shared
 * entry for writes, and ParseHexBytes narrows its result into a caller's address and byte buffer.
 */
#include "app/dialog_fields.h"

#include <algorithm>

#include "res/resource.h"
#include "text/char_class.h"

namespace {

// The Context box is read into a fixed buffer, as the library's own tools do.
constexpr int kContextBufferSize = 8192;

}  // namespace

// The cast keeps the low 16 bits, so a typed 12345 becomes 0x2345.
std::uint16_t ReadHexField(const CWnd& dialog, int id) {
    CString text;
    dialog.GetDlgItemText(id, text);
    return static_cast<std::uint16_t>(ParseHexNumber(text.str()));
}

std::int32_t ReadDecimalField(const CWnd& dialog, int id) {
    CString text;
    dialog.GetDlgItemText(id, text);
    return ParseDecimalNumber(text.str());
}

void ShowHexDump(const std::uint8_t* bytes, CWnd& dialog, std::uint32_t baseAddress, std::int32_t count) {
    const std::string text = FormatDumpText(bytes, baseAddress, count);
    dialog.SetDlgItemText(IDC_CONTEXT, text.c_str());
}

ContextBox ReadContextBox(const CWnd& dialog, std::int32_t max) {
    // GetDlgItemText copies at most kContextBufferSize - 1 characters, and length counts only
    // those.
    char buffer[kContextBufferSize];
    const int length = dialog.GetDlgItemText(IDC_CONTEXT, buffer, kContextBufferSize);
    const std::string_view text(buffer, static_cast<std::size_t>(length));
    // holdsDigit looks at the raw text, not at what ParseDumpText keeps, so an address with no
    // bytes still counts.
    const bool holdsDigit =
        std::any_of(text.begin(), text.end(), [](char c) { return char_class::HexValue(c) != char_class::kNotDigit; });
    return {ParseDumpText(text, max), holdsDigit};
}

std::int32_t ParseHexBytes(const CWnd& dialog, std::uint32_t* address, std::uint8_t* bytes, std::int32_t max) {
    const ParsedDump parsed = ReadContextBox(dialog, max).dump;
    if (parsed.hasAddress) *address = parsed.address;
    // The copy is bounded only by the max given to ParseDumpText, so bytes must hold max entries.
    std::copy(parsed.bytes.begin(), parsed.bytes.end(), bytes);
    return static_cast<std::int32_t>(parsed.bytes.size());
}
