/*
 * Parses a compiled resource file into a list of resources whose data spans point into the file,
 * and looks resources and strings up in that list. ByteReader does every little-endian read and
 * gives nothing when a read would pass the end. ReadResourceFile walks the file entry by entry
 * with it, reading each header and then jumping to that entry's data. FindString finds a string
 * table through FindResource and reads it with a fresh ByteReader. The spans borrow the input
 * bytes, so the file must outlive the list.
 */
#include "platform/headless/resource_file.h"

namespace headless {

std::optional<std::uint8_t> ByteReader::U8() {
    // A failed read returns before m_pos moves, so the position stays where it was.
    if (m_pos + 1 > m_bytes.size()) return std::nullopt;
    return m_bytes[m_pos++];
}

std::optional<std::uint16_t> ByteReader::U16() {
    if (m_pos + 2 > m_bytes.size()) return std::nullopt;
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    const auto value = static_cast<std::uint16_t>(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
    m_pos += 2;
    return value;
}

std::optional<std::uint32_t> ByteReader::U32() {
    const auto low = U16();
    const auto high = U16();
    if (!low || !high) return std::nullopt;
    // Low half first: the halves 0x5678 and then 0x1234 give 0x12345678. If the high half fails,
    // the low read has already moved the position on by two.
    return static_cast<std::uint32_t>(*low | (static_cast<std::uint32_t>(*high) << 16));
}

std::optional<std::u16string> ByteReader::Text() {
    std::u16string text;
    while (true) {
        const auto unit = U16();
        if (!unit) return std::nullopt;
        // The terminating zero is consumed but not added to the text.
        if (*unit == 0) return text;
        text += static_cast<char16_t>(*unit);
    }
}

std::optional<ResourceId> ByteReader::Id() {
    const std::size_t start = m_pos;
    const auto first = U16();
    if (!first) return std::nullopt;
    ResourceId id;
    // A first unit of 0xFFFF marks a number: the bytes FF FF 05 00 give the number 5.
    if (*first == 0xFFFF) {
        const auto number = U16();
        if (!number) return std::nullopt;
        id.number = *number;
        return id;
    }
    // Any other first unit is the start of a text, so the reader rewinds to read the text from its
    // first unit.
    m_pos = start;
    auto text = Text();
    if (!text) return std::nullopt;
    id.isNumber = false;
    id.name = std::move(*text);
    return id;
}

std::optional<std::vector<Resource>> ReadResourceFile(std::span<const std::uint8_t> file) {
    std::vector<Resource> resources;
    ByteReader reader(file);
    bool first = true;
    while (reader.Pos() < file.size()) {
        const std::size_t start = reader.Pos();
        const auto dataSize = reader.U32();
        const auto headerSize = reader.U32();
        if (!dataSize || !headerSize) return std::nullopt;
        Resource resource;
        auto type = reader.Id();
        auto name = reader.Id();
        if (!type || !name) return std::nullopt;
        resource.type = std::move(*type);
        resource.name = std::move(*name);
        reader.AlignTo4();
        reader.U32();  // data version
        const auto flags = reader.U16();
        const auto language = reader.U16();
        if (!flags || !language) return std::nullopt;
        resource.memoryFlags = *flags;
        resource.language = *language;
        // The data begins headerSize bytes after the entry's start, not where the reader stopped,
        // so header fields this reader does not read are passed over.
        const std::size_t dataStart = start + *headerSize;
        // Rejects data that runs past the file, and a headerSize smaller than what was already
        // read.
        if (dataStart + *dataSize > file.size() || dataStart < reader.Pos()) return std::nullopt;
        resource.data = file.subspan(dataStart, *dataSize);
        reader.Seek(dataStart + *dataSize);
        // The next entry starts at the end of the data rounded up to 4: five bytes of data at 32
        // end at 37, so the next header is at 40.
        reader.AlignTo4();
        // Only the first entry is dropped, and only when its data is empty; empty entries later in
        // the file are kept.
        if (!first || *dataSize != 0) resources.push_back(std::move(resource));
        first = false;
    }
    return resources;
}

const Resource* FindResource(const std::vector<Resource>& resources, std::uint16_t type, std::uint16_t name) {
    for (const Resource& resource : resources)
        if (resource.type.Is(type) && resource.name.Is(name)) return &resource;
    return nullptr;
}

std::optional<std::u16string> FindString(const std::vector<Resource>& resources, std::uint16_t id) {
    // Strings are stored sixteen to a table, table n holding ids 16(n-1) on.
    const Resource* table = FindResource(resources, kTypeString, static_cast<std::uint16_t>(id / 16 + 1));
    if (table == nullptr) return std::nullopt;
    ByteReader reader(table->data);
    for (int index = 0; index < 16; ++index) {
        // Each slot is a length in UTF-16 units followed by that many units; an empty slot has
        // length 0 and no units.
        const auto length = reader.U16();
        if (!length) return std::nullopt;
        if (index == id % 16) {
            if (*length == 0) return std::nullopt;
            std::u16string text;
            for (int i = 0; i < *length; ++i) {
                const auto unit = reader.U16();
                if (!unit) return std::nullopt;
                text += static_cast<char16_t>(*unit);
            }
            return text;
        }
        // Skips this slot's units to reach the next slot's length.
        reader.Seek(reader.Pos() + *length * 2u);
    }
    return std::nullopt;
}

}  // namespace headless
