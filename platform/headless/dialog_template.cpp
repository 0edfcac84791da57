/*
 * Parses an extended dialog template with ByteReader: a fixed header checked by its 0xFFFF
 * signature, the menu, class and title, a font block when DS_SETFONT is set, and then count items,
 * each aligned to four bytes. Every read yields an optional, and any failed read makes the whole
 * template nothing.
 */
#include "platform/headless/dialog_template.h"

namespace headless {
namespace {

constexpr std::uint32_t kSetFont = 0x40;  // DS_SETFONT

bool ReadItem(ByteReader& reader, DialogItem& item) {
    reader.AlignTo4();
    // All the fields are read before any is checked; a read past the data gives an empty optional,
    // which the test below catches.
    const auto helpId = reader.U32(), exStyle = reader.U32(), style = reader.U32();
    const auto x = reader.U16(), y = reader.U16(), cx = reader.U16(), cy = reader.U16();
    const auto id = reader.U32();
    auto windowClass = reader.Id();
    auto title = reader.Id();
    const auto extra = reader.U16();
    if (!helpId || !exStyle || !style || !x || !y || !cx || !cy || !id || !windowClass || !title || !extra)
        return false;
    item = {*helpId,
            *exStyle,
            *style,
            static_cast<std::int16_t>(*x),
            static_cast<std::int16_t>(*y),
            static_cast<std::int16_t>(*cx),
            static_cast<std::int16_t>(*cy),
            static_cast<std::int32_t>(*id),
            std::move(*windowClass),
            std::move(*title),
            *extra};
    // Skips the item's extra creation data; the check after it rejects an extra count that runs
    // past the end of the data.
    reader.Seek(reader.Pos() + *extra);
    return reader.Pos() <= reader.Size();
}

}  // namespace

std::optional<DialogTemplate> ReadDialogTemplate(std::span<const std::uint8_t> data) {
    ByteReader reader(data);
    DialogTemplate dialog;
    const auto version = reader.U16(), signature = reader.U16();
    const auto helpId = reader.U32(), exStyle = reader.U32(), style = reader.U32();
    const auto count = reader.U16();
    const auto x = reader.U16(), y = reader.U16(), cx = reader.U16(), cy = reader.U16();
    // Besides a short header, a signature other than 0xFFFF, which would mean a plain template
    // rather than an extended one, is rejected.
    if (!version || !signature || *signature != 0xFFFF || !helpId || !exStyle || !style || !count || !x || !y || !cx ||
        !cy)
        return std::nullopt;
    dialog.version = *version;
    dialog.signature = *signature;
    dialog.helpId = *helpId;
    dialog.exStyle = *exStyle;
    dialog.style = *style;
    dialog.x = static_cast<std::int16_t>(*x);
    dialog.y = static_cast<std::int16_t>(*y);
    dialog.cx = static_cast<std::int16_t>(*cx);
    dialog.cy = static_cast<std::int16_t>(*cy);
    auto menu = reader.Id();
    auto windowClass = reader.Id();
    auto title = reader.Text();
    if (!menu || !windowClass || !title) return std::nullopt;
    dialog.menu = std::move(*menu);
    dialog.windowClass = std::move(*windowClass);
    dialog.title = std::move(*title);
    // The font block is present only with DS_SETFONT; without it pointSize, weight, italic,
    // charset and typeface keep their zero defaults.
    if (dialog.style & kSetFont) {
        const auto pointSize = reader.U16(), weight = reader.U16();
        const auto italic = reader.U8(), charset = reader.U8();
        auto typeface = reader.Text();
        if (!pointSize || !weight || !italic || !charset || !typeface) return std::nullopt;
        dialog.pointSize = *pointSize;
        dialog.weight = *weight;
        dialog.italic = *italic;
        dialog.charset = *charset;
        dialog.typeface = std::move(*typeface);
    }
    // Exactly count items are read, and a count of 0 gives none; one bad item fails the whole
    // template.
    dialog.items.resize(*count);
    for (DialogItem& item : dialog.items)
        if (!ReadItem(reader, item)) return std::nullopt;
    return dialog;
}

}  // namespace headless
