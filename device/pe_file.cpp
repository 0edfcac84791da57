/*
 * Reads a PE file's header from its bytes without loading it. The DOS header's pointer leads to
 * the PE signature and COFF header, which give the machine and the DLL flag. The section table
 * then turns the import table's address into file offsets, so that the imported DLL names can be
 * read. Every read goes through Bytes, which gives nullopt past the end, so a cut file yields a
 * partly filled PeFile.
 */
#include "device/pe_file.h"

#include <cstdint>
#include <optional>

namespace vnx {
namespace {

constexpr std::uint16_t kMachineX86 = 0x14C;
constexpr std::uint16_t kMachineX64 = 0x8664;
constexpr std::uint16_t kFileIsDll = 0x2000;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
constexpr std::size_t kSectionHeader = 40;
constexpr std::size_t kImportDescriptor = 20;
constexpr std::size_t kMostImports = 256;

// Little-endian numbers at an offset, none past the end.
class Bytes {
public:
    explicit Bytes(std::string_view bytes) : m_bytes(bytes) {}

    std::optional<std::uint32_t> At(std::size_t offset, std::size_t width) const {
        // Written as size - offset < width so that offset + width cannot overflow; width is at
        // most 4.
        if (offset > m_bytes.size() || m_bytes.size() - offset < width) return std::nullopt;
        std::uint32_t value = 0;
        // Bytes are taken from the highest down, so 4C 01 reads as 0x14C.
        for (std::size_t i = width; i-- > 0;) value = value << 8 | static_cast<std::uint8_t>(m_bytes[offset + i]);
        return value;
    }
    std::optional<std::string> Text(std::size_t offset) const {
        if (offset >= m_bytes.size()) return std::nullopt;
        const std::size_t end = m_bytes.find('\0', offset);
        if (end == std::string_view::npos) return std::nullopt;
        return std::string(m_bytes.substr(offset, end - offset));
    }

private:
    std::string_view m_bytes;
};

struct Section {
    std::uint32_t address, size, offset;
};

// The file offset of an address in the loaded image.
std::optional<std::size_t> FileOffset(const std::vector<Section>& sections, std::uint32_t address) {
    for (const Section& section : sections)
        if (address >= section.address && address - section.address < section.size)
            return std::size_t{section.offset} + (address - section.address);
    return std::nullopt;
}

std::vector<std::string> Imports(const Bytes& file, const std::vector<Section>& sections, std::uint32_t table) {
    std::vector<std::string> names;
    const auto start = FileOffset(sections, table);
    // Descriptors are 20 bytes, with the name's address at 12. A zero or unreadable address ends
    // the list, at most 256 are read, and a name outside every section is skipped.
    for (std::size_t i = 0; start && i < kMostImports; ++i) {
        const auto nameAddress = file.At(*start + i * kImportDescriptor + 12, 4);
        if (!nameAddress || *nameAddress == 0) break;
        const auto at = FileOffset(sections, *nameAddress);
        const auto name = at ? file.Text(*at) : std::nullopt;
        if (name) names.push_back(*name);
    }
    return names;
}

}  // namespace

PeFile ReadPeFile(std::string_view bytes) {
    PeFile pe;
    const Bytes file(bytes);
    const auto header = file.At(0x3C, 4);
    if (bytes.substr(0, 2) != "MZ" || !header || file.At(*header, 4) != 0x4550u) return pe;  // "PE\0\0"
    const std::size_t coff = *header + 4;
    const auto machine = file.At(coff, 2), sections = file.At(coff + 2, 2);
    const auto optionalSize = file.At(coff + 16, 2), characteristics = file.At(coff + 18, 2);
    if (!machine || !sections || !optionalSize || !characteristics) return pe;
    pe.windows = true;
    pe.dll = (*characteristics & kFileIsDll) != 0;
    pe.machine = *machine == kMachineX86 ? Machine::X86 : *machine == kMachineX64 ? Machine::X64 : Machine::Unknown;
    const std::size_t optional = coff + 20;
    const bool plus = file.At(optional, 2) == kMagicPe32Plus;
    // The import entry is the second data directory, 8 bytes in; the directories begin 96 bytes
    // into a PE32 optional header and 112 into a PE32+ one.
    const auto importTable = file.At(optional + (plus ? 112 : 96) + 8, 4);
    std::vector<Section> list;
    for (std::size_t i = 0; i < *sections; ++i) {
        const std::size_t at = optional + *optionalSize + i * kSectionHeader;
        const auto size = file.At(at + 8, 4), address = file.At(at + 12, 4);
        const auto raw = file.At(at + 16, 4), offset = file.At(at + 20, 4);
        if (!size || !address || !raw || !offset) break;
        // A virtual size of 0 falls back to the raw size; the first header that runs past the end
        // stops the list.
        list.push_back({*address, *size != 0 ? *size : *raw, *offset});
    }
    if (importTable && *importTable != 0) pe.imports = Imports(file, list, *importTable);
    return pe;
}

const char* MachineName(Machine machine) {
    switch (machine) {
        case Machine::X86: return "x86";
        case Machine::X64: return "x64";
        case Machine::Unknown: break;
    }
    return "another processor";
}

}  // namespace vnx
