// The compiled resources, field by field: the templates, the icon, the
// string, the version block and the manifest.
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>

#include "platform/headless/dialog_template.h"
#include "platform/headless/module_resources.h"
#include "platform/headless/resource_file.h"
#include "platform/unicode.h"
#include "tests/main_dialog_controls.h"

using namespace headless;

namespace {

// Checks the module's resource bytes field by field: the two dialog templates against their
// expected headers and control rows, the icon group against its nine icon images, the About menu
// string, the version block and the manifest. Resources() parses the bytes once, and every test
// looks entries up in that shared list by type and id. The dialog and version tests then decode an
// entry's bytes with small readers. The last test counts the whole list and checks each entry's
// language.
constexpr std::uint16_t kChineseTaiwan = 0x0404;
constexpr std::uint16_t kButton = 0x80, kEdit = 0x81, kStatic = 0x82;

// Parses g_moduleResources once, on the first call, through a function-local static, so every test
// shares one list and each later call returns that same list.
const std::vector<Resource>& Resources() {
    static const auto resources = ReadResourceFile(std::span(g_moduleResources, g_moduleResourcesSize));
    return *resources;
}

// Expected texts are written in UTF-8 in this source and converted here so they compare with the
// UTF-16 strings the templates and string table hold.
std::u16string U16(const char* utf8) { return platform::Utf8ToUtf16(utf8); }

// Looks up a dialog template by id, checks its language and parses it. EXPECT rather than ASSERT
// keeps the test going, and a template that fails to parse yields an empty DialogTemplate, so the
// caller's checks each fail in turn.
DialogTemplate Template(std::uint16_t id) {
    const Resource* resource = FindResource(Resources(), kTypeDialog, id);
    EXPECT_NE(resource, nullptr);
    EXPECT_EQ(resource->language, kChineseTaiwan);
    auto dialog = ReadDialogTemplate(resource->data);
    EXPECT_TRUE(dialog.has_value());
    return dialog.value_or(DialogTemplate{});
}

// One expected control: kind is a class number (kButton, kEdit or kStatic), and a null caption
// means the title is not compared.
struct ControlRow {
    std::uint16_t kind;
    int id;
    const char* caption;
    std::uint32_t style;
    int x, y, cx, cy;
};

// The number that stands for a standard control class in a template.
std::uint16_t ClassAtom(const std::string& className) {
    // Only Button and Edit are told apart; any other class name maps to kStatic.
    return className == "Button" ? kButton : className == "Edit" ? kEdit : kStatic;
}

void ExpectControls(const DialogTemplate& dialog, const std::vector<ControlRow>& rows) {
    // ASSERT stops at a count mismatch, so the loop below can index both vectors with the same i.
    ASSERT_EQ(dialog.items.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DialogItem& item = dialog.items[i];
        const ControlRow& row = rows[i];
        // Numbers the failing control from 1 in the message, in the row order of the expected
        // list.
        SCOPED_TRACE("control " + std::to_string(i + 1));
        EXPECT_TRUE(item.windowClass.Is(row.kind));
        EXPECT_EQ(item.id, row.id);
        EXPECT_EQ(item.style, row.style);
        // Every control must carry no extended style, help id or extra creation data; only the
        // row's own fields vary.
        EXPECT_EQ(item.exStyle, 0u);
        EXPECT_EQ(item.helpId, 0u);
        EXPECT_EQ(item.extraCount, 0);
        EXPECT_EQ((std::vector<int>{item.x, item.y, item.cx, item.cy}),
                  (std::vector<int>{row.x, row.y, row.cx, row.cy}));
        // A null caption skips the title, for controls whose title is a number or whose text is
        // checked separately.
        if (row.caption != nullptr) {
            EXPECT_FALSE(item.title.isNumber);
            EXPECT_EQ(item.title.name, U16(row.caption));
        }
    }
}

TEST(Resources, MainDialogTemplate) {
    // The main dialog is template 102; each header and font field is pinned to its expected value.
    const DialogTemplate dialog = Template(102);
    EXPECT_EQ(dialog.version, 1);
    EXPECT_EQ(dialog.signature, 0xFFFF);
    EXPECT_EQ(dialog.helpId, 0u);
    EXPECT_EQ(dialog.style, 0x90C800C0u);
    EXPECT_EQ(dialog.exStyle, 0x00040000u);
    EXPECT_EQ((std::vector<int>{dialog.x, dialog.y, dialog.cx, dialog.cy}), (std::vector<int>{0, 0, 278, 286}));
    // An empty, non-numbered name marks no menu here and, on the next line, the default window
    // class.
    EXPECT_TRUE(!dialog.menu.isNumber && dialog.menu.name.empty()) << "no menu";
    EXPECT_TRUE(!dialog.windowClass.isNumber && dialog.windowClass.name.empty()) << "the default class";
    EXPECT_EQ(dialog.title, u"Vornex_Sample");
    EXPECT_EQ(dialog.pointSize, 9);
    EXPECT_EQ(dialog.weight, 400);
    EXPECT_EQ(dialog.italic, 0);
    EXPECT_EQ(dialog.charset, 0);
    EXPECT_EQ(dialog.typeface, u"Courier New");

    // The expected rows come from main_dialog::kControls, turned into class numbers by ClassAtom,
    // so the template and that table must list the controls in the same order.
    std::vector<ControlRow> rows;
    for (const main_dialog::ControlRow& control : main_dialog::kControls) {
        rows.push_back({ClassAtom(control.className), control.id, control.caption, control.style, control.x, control.y,
                        control.cx, control.cy});
    }
    ExpectControls(dialog, rows);
}

TEST(Resources, AboutBoxTemplate) {
    // The About box is template 100; its title, font and four controls differ from the main
    // dialog's, including charset 1 and weight 0.
    const DialogTemplate dialog = Template(100);
    EXPECT_EQ(dialog.version, 1);
    EXPECT_EQ(dialog.helpId, 0u);
    EXPECT_EQ(dialog.style, 0x80C800C8u);
    EXPECT_EQ(dialog.exStyle, 0u);
    EXPECT_EQ((std::vector<int>{dialog.x, dialog.y, dialog.cx, dialog.cy}), (std::vector<int>{0, 0, 235, 55}));
    EXPECT_EQ(dialog.title, U16("關於 Vornex_Sample"));
    EXPECT_EQ(dialog.pointSize, 9);
    EXPECT_EQ(dialog.weight, 0);
    EXPECT_EQ(dialog.italic, 0);
    EXPECT_EQ(dialog.charset, 1);
    EXPECT_EQ(dialog.typeface, u"MS Shell Dlg");
    ExpectControls(dialog, {
                               {kStatic, -1, nullptr, 0x50000003, 11, 17, 20, 20},
                               {kStatic, -1, "Vornex_Sample 1.0 版", 0x50020080, 40, 10, 119, 8},
                               {kStatic, -1, nullptr, 0x50020000, 40, 25, 119, 8},
                               {kButton, 1, "確定", 0x50030001, 178, 7, 50, 16},
                           });
    // The first static control's title is the number 128, the same id as the icon group read
    // below.
    EXPECT_TRUE(dialog.items[0].title.Is(128));
    // The third control has a text title, but its wording is not pinned.
    EXPECT_FALSE(dialog.items[2].title.isNumber);
    EXPECT_FALSE(dialog.items[2].title.name.empty());
}

TEST(Resources, IconGroupHoldsNineUncompressedImages) {
    const Resource* group = FindResource(Resources(), kTypeGroupIcon, 128);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->language, kChineseTaiwan);
    // Walks the group header, then one directory entry per image, each naming an icon resource by
    // id.
    ByteReader reader(group->data);
    // The header is a reserved word of 0, a type of 1 and the image count, which must be 9 before
    // the loop reads nine entries.
    EXPECT_EQ(reader.U16(), 0);
    EXPECT_EQ(reader.U16(), 1);
    ASSERT_EQ(reader.U16(), 9);
    struct Image {
        int size, bitCount;
    };
    // Three sizes at each of three colour depths, in the order the directory lists them.
    const Image expected[] = {{48, 4}, {32, 4}, {16, 4}, {48, 8}, {32, 8}, {16, 8}, {48, 24}, {32, 24}, {16, 24}};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE("image " + std::to_string(i + 1));
        EXPECT_EQ(reader.U8(), expected[i].size);
        EXPECT_EQ(reader.U8(), expected[i].size);
        // The colour-count byte is 16 for the 4-bit images and 0 for the 8- and 24-bit ones.
        EXPECT_EQ(reader.U8(), expected[i].bitCount == 4 ? 16 : 0);
        // Reserved byte, read only to move the reader to the next field.
        reader.U8();
        EXPECT_EQ(reader.U16(), 1);
        EXPECT_EQ(reader.U16(), expected[i].bitCount);
        const auto bytes = reader.U32();
        const auto id = reader.U16();
        // Entries name icons 1 to 9 in order; ASSERT because the id is then used to look the image
        // up.
        ASSERT_EQ(id, i + 1);
        const Resource* image = FindResource(Resources(), kTypeIcon, static_cast<std::uint16_t>(*id));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->language, kChineseTaiwan);
        // The byte count in the directory must equal the size of the icon resource it names.
        EXPECT_EQ(image->data.size(), *bytes);
        ASSERT_GE(image->data.size(), 40u);
        // The image must not start with the PNG signature, since it is read below as a bitmap
        // header.
        EXPECT_NE(std::memcmp(image->data.data(), "\x89PNG", 4), 0);
        ByteReader header(image->data);
        EXPECT_EQ(header.U32(), 40u);
        EXPECT_EQ(header.U32(), static_cast<std::uint32_t>(expected[i].size));
        // The header height is twice the size, e.g. 96 for a 48-pixel icon, because an icon bitmap
        // holds its colour image and its mask one above the other.
        EXPECT_EQ(header.U32(), static_cast<std::uint32_t>(expected[i].size * 2));
        EXPECT_EQ(header.U16(), 1);
        EXPECT_EQ(header.U16(), expected[i].bitCount);
        EXPECT_EQ(header.U32(), 0u) << "compression";
    }
}

TEST(Resources, AboutMenuString) {
    // Strings are stored in blocks of 16 under block id id / 16 + 1, so string 101 lives in block
    // 101 / 16 + 1 = 7.
    const Resource* table = FindResource(Resources(), kTypeString, 101 / 16 + 1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->language, kChineseTaiwan);
    // FindString does the block lookup itself and returns the string at its place in the block.
    EXPECT_EQ(FindString(Resources(), 101), U16("關於 Vornex_Sample(&A)..."));
}

// The value of a version block entry; each entry is length, value length,
// type, key, padding, value, padding, children.
struct VersionEntry {
    // key is the entry's UTF-16 name; value views bytes inside the resource data, so it is valid
    // only while that data lives; children are the nested entries in file order.
    std::u16string key;
    std::span<const std::uint8_t> value;
    std::vector<VersionEntry> children;
};

// Reads the entry at pos and its children recursively, then moves pos to the 4-byte boundary after
// the entry's total length, where the next sibling starts.
VersionEntry ReadVersionEntry(std::span<const std::uint8_t> data, std::size_t& pos) {
    const std::size_t start = pos;
    ByteReader reader(data, pos);
    // length counts the whole entry, header, key, value and children included.
    const std::uint16_t length = *reader.U16();
    const std::uint16_t valueLength = *reader.U16();
    const std::uint16_t type = *reader.U16();
    VersionEntry entry;
    entry.key = *reader.Text();
    reader.AlignTo4();
    // A type of 1 marks a text value whose length is in 16-bit units, so a value length of 9 means
    // 18 bytes; otherwise it is a byte count, as for the 52-byte fixed block.
    const std::size_t valueBytes = type == 1 ? valueLength * 2u : valueLength;
    entry.value = data.subspan(reader.Pos(), valueBytes);
    // Children begin at the next 4-byte boundary after the value, e.g. a value ending at offset 93
    // puts the first child at 96; they are read until the entry's length is used up.
    std::size_t child = (reader.Pos() + valueBytes + 3) & ~std::size_t{3};
    while (child < start + length) entry.children.push_back(ReadVersionEntry(data, child));
    // Even with no children, pos skips the padding after this entry, so a sibling is read from its
    // aligned start.
    pos = (start + length + 3) & ~std::size_t{3};
    return entry;
}

// Decodes the value as little-endian UTF-16, stopping at the first zero unit so the terminator is
// dropped; an odd trailing byte is ignored.
std::u16string ValueText(const VersionEntry& entry) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < entry.value.size(); i += 2) {
        const auto unit = static_cast<char16_t>(entry.value[i] | (entry.value[i + 1] << 8));
        if (unit == 0) break;
        text += unit;
    }
    return text;
}

TEST(Resources, VersionBlock) {
    const Resource* version = FindResource(Resources(), kTypeVersion, 1);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->language, kChineseTaiwan);
    // pos starts at 0 because the root entry fills the whole resource.
    std::size_t pos = 0;
    const VersionEntry root = ReadVersionEntry(version->data, pos);
    EXPECT_EQ(root.key, u"VS_VERSION_INFO");
    // The root's value is 52 bytes, thirteen 32-bit fields read in order below, the first of which
    // must be 0xFEEF04BD.
    ASSERT_EQ(root.value.size(), 52u);
    ByteReader fixed(root.value);
    EXPECT_EQ(fixed.U32(), 0xFEEF04BDu);
    // This field is read past without a check.
    fixed.U32();
    EXPECT_EQ(fixed.U32(), 0x00010000u) << "file version 1.0";
    EXPECT_EQ(fixed.U32(), 0x00010000u) << "file version .1.0";
    EXPECT_EQ(fixed.U32(), 0x00010000u) << "product version 1.0";
    EXPECT_EQ(fixed.U32(), 0x00010000u) << "product version .1.0";
    EXPECT_EQ(fixed.U32(), 0x3Fu);
    EXPECT_EQ(fixed.U32(), 0u);
    EXPECT_EQ(fixed.U32(), 0x4u);
    EXPECT_EQ(fixed.U32(), 0x1u);
    EXPECT_EQ(fixed.U32(), 0u);
    EXPECT_EQ(fixed.U32(), 0u);
    EXPECT_EQ(fixed.U32(), 0u);

    // The root has exactly two children: the string table first, the translation list second.
    ASSERT_EQ(root.children.size(), 2u);
    const VersionEntry& strings = root.children[0];
    EXPECT_EQ(strings.key, u"StringFileInfo");
    ASSERT_EQ(strings.children.size(), 1u);
    const VersionEntry& table = strings.children[0];
    // The table key must match the Translation bytes checked at the end.
    EXPECT_EQ(table.key, u"040403b6");
    const std::vector<std::u16string> keys = {u"CompanyName",  u"FileDescription", u"FileVersion",
                                              u"InternalName", u"LegalCopyright",  u"OriginalFilename",
                                              u"ProductName",  u"ProductVersion"};
    ASSERT_EQ(table.children.size(), keys.size());
    // All eight strings must be non-empty; the index in the message names the failing key.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(table.children[i].key, keys[i]);
        EXPECT_FALSE(ValueText(table.children[i]).empty()) << i;
    }
    EXPECT_EQ(ValueText(table.children[2]), u"1, 0, 1, 0");
    EXPECT_EQ(ValueText(table.children[3]), u"Vornex_Sample.exe");
    EXPECT_EQ(ValueText(table.children[5]), u"Vornex_Sample.exe");
    EXPECT_EQ(ValueText(table.children[6]), u"Sample");
    EXPECT_EQ(ValueText(table.children[7]), u"1, 0, 1, 0");

    const VersionEntry& variables = root.children[1];
    EXPECT_EQ(variables.key, u"VarFileInfo");
    ASSERT_EQ(variables.children.size(), 1u);
    EXPECT_EQ(variables.children[0].key, u"Translation");
    // Translation holds the two 16-bit halves of 040403b6 in little-endian order: 0x0404 as 04 04,
    // then 0x03B6 as B6 03.
    const std::vector<std::uint8_t> translation(variables.children[0].value.begin(), variables.children[0].value.end());
    EXPECT_EQ(translation, (std::vector<std::uint8_t>{0x04, 0x04, 0xB6, 0x03}));
}

TEST(Resources, ManifestIsTheEmptyAssembly) {
    const Resource* manifest = FindResource(Resources(), kTypeManifest, 1);
    ASSERT_NE(manifest, nullptr);
    // The manifest is the one resource not tagged kChineseTaiwan.
    EXPECT_EQ(manifest->language, 0x0409);
    const std::string text(manifest->data.begin(), manifest->data.end());
    EXPECT_EQ(text, "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n</assembly>");
    // 86 bytes including the CR LF pair; the data has no terminating zero.
    EXPECT_EQ(text.size(), 86u);
}

TEST(Resources, EveryOtherResourceIsChineseTaiwan) {
    // Two dialog templates, one icon group, nine icons, one string block, one version block and
    // one manifest: fifteen entries.
    EXPECT_EQ(Resources().size(), 2u + 1 + 9 + 1 + 1 + 1);
    for (const Resource& resource : Resources())
        if (!resource.type.Is(kTypeManifest)) {
            EXPECT_EQ(resource.language, kChineseTaiwan);
        }
}

}  // namespace
