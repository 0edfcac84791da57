// The dialog steps of the text conversions: reading a field as a number,
// showing bytes as dump text in the Context box, and reading them back.
#pragma once

#include <cstdint>

#include "platform/wnd.h"
#include "text/dump_text.h"

// The field's whole text as a hexadecimal number, cut to its low 16 bits.
std::uint16_t ReadHexField(const CWnd& dialog, int id);

// The field's whole text as a signed decimal number.
std::int32_t ReadDecimalField(const CWnd& dialog, int id);

// Replaces the Context box's whole text with the dump text of the bytes, in
// one SetDlgItemText, also when the text is empty.
void ShowHexDump(const std::uint8_t* bytes, CWnd& dialog, std::uint32_t baseAddress, std::int32_t count);

// What a write reads of the Context box (its first 8191 bytes): the address
// and at most max bytes, and whether the box holds a hexadecimal digit at all.
struct ContextBox {
    ParsedDump dump;
    bool holdsDigit = false;
};
ContextBox ReadContextBox(const CWnd& dialog, std::int32_t max);

// Reads the Context box and yields the address and at most max bytes;
// returns how many bytes it stored. The address is written only when the box
// is not empty.
std::int32_t ParseHexBytes(const CWnd& dialog, std::uint32_t* address, std::uint8_t* bytes, std::int32_t max);
