// Reads a compiled resource file (.res, as windres writes it): the list of
// resources with their type, name, language and data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace headless {

// A resource type or name: a number, or a text.
struct ResourceId {
    bool isNumber = true;
    std::uint16_t number = 0;
    std::u16string name;

    bool Is(std::uint16_t value) const { return isNumber && number == value; }
};

struct Resource {
    ResourceId type;
    ResourceId name;
    std::uint16_t language = 0;
    std::uint16_t memoryFlags = 0;
    std::span<const std::uint8_t> data;
};

constexpr std::uint16_t kTypeIcon = 3;
constexpr std::uint16_t kTypeDialog = 5;
constexpr std::uint16_t kTypeString = 6;
constexpr std::uint16_t kTypeGroupIcon = 14;
constexpr std::uint16_t kTypeVersion = 16;
constexpr std::uint16_t kTypeManifest = 24;

// Little-endian reads within a span; out-of-range reads give nothing.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes, std::size_t pos = 0) : m_bytes(bytes), m_pos(pos) {}
    std::optional<std::uint16_t> U16();
    std::optional<std::uint32_t> U32();
    std::optional<std::uint8_t> U8();
    // A zero-terminated UTF-16 text.
    std::optional<std::u16string> Text();
    // A number (0xFFFF and the number) or a zero-terminated text.
    std::optional<ResourceId> Id();
    void AlignTo4() { m_pos = (m_pos + 3) & ~std::size_t{3}; }
    std::size_t Pos() const { return m_pos; }
    void Seek(std::size_t pos) { m_pos = pos; }
    std::size_t Size() const { return m_bytes.size(); }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos;
};

// All resources of the file, in file order, without the empty first entry.
// Nothing when the file is malformed.
std::optional<std::vector<Resource>> ReadResourceFile(std::span<const std::uint8_t> file);

// The first resource of the type and numbered name, or nullptr.
const Resource* FindResource(const std::vector<Resource>& resources, std::uint16_t type, std::uint16_t name);

// String id of a string table: the text, if the table holds it.
std::optional<std::u16string> FindString(const std::vector<Resource>& resources, std::uint16_t id);

}  // namespace headless
