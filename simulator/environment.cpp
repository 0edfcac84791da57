// The VNXSIM_* variables, read once when the library is first used.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string_view>

#include "os/environment.h"
#include "os/file.h"
#include "simulator/environment.h"
#include "simulator/library.h"

namespace sim {
namespace {

// Writes the complaint to stderr, prefixed with the simulator's name and the variable and followed
// by "ignored". Each caller then keeps the setting it already had, so one bad variable never stops
// the library from starting.
void Complain(const char* variable, const std::string& what) {
    std::fprintf(stderr, "VnxCamLib simulator: %s: %s; ignored\n", variable, what.c_str());
}

// UTF-8 whatever the system's code page, a path's as the file functions
// take paths.
std::optional<std::string> Environment(Setting setting) { return os::EnvironmentVariable(setting.name); }

// The comma-separated items, without the blanks around each.
std::vector<std::string> SplitList(const std::string& text) {
    // Items come out in order, one per comma plus one. "f, g" gives "f" and "g"; "a,,b" gives "a",
    // "" and "b"; an empty text gives one empty item, which every caller then reports as unknown
    // or malformed.
    std::vector<std::string> items;
    std::size_t start = 0;
    // The bound is <=, not <, so the text after the last comma, even an empty one, still makes an
    // item. The loop ends once start passes the end: for "f, g" the second comma search clamps to
    // 4, the item is " g", and start becomes 5.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        const auto first = item.find_first_not_of(" \t");
        const auto last = item.find_last_not_of(" \t");
        // An item of only blanks has no first non-blank, so it becomes "" instead of a substr
        // built from npos.
        items.push_back(first == std::string::npos ? "" : item.substr(first, last - first + 1));
        start = comma + 1;
    }
    return items;
}

// An empty text is rejected, so a bare "0x", "-" or "+" is not a number. Each char is cast to
// unsigned char because the ctype functions take no negative values other than EOF.
bool AllDigits(std::string_view text, int (*isDigit)(int)) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [isDigit](char c) { return isDigit(static_cast<unsigned char>(c)) != 0; });
}

// Exactly an optional + or - and decimal digits, or 0x (0X) and
// hexadecimal digits; nothing before, between or after.
std::optional<std::int64_t> ParseNumber(std::string_view text) {
    // The hexadecimal form takes no sign. from_chars reports too many digits for 64 bits as an
    // error, which gives nothing.
    std::uint64_t value = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string_view digits = text.substr(2);
        if (!AllDigits(digits, std::isxdigit)) return std::nullopt;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (error != std::errc()) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    // The sign is removed before from_chars, which takes no '+', and which takes no '-' for an
    // unsigned target; the magnitude is parsed unsigned.
    const bool negative = !text.empty() && text[0] == '-';
    const std::string_view digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? text.substr(1) : text;
    if (!AllDigits(digits, std::isdigit)) return std::nullopt;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // A magnitude may reach the int64 maximum, or one more when negative, so
    // "-9223372036854775808" is accepted and "9223372036854775808" is not.
    if (error != std::errc() || value > kLargest + (negative ? 1 : 0)) return std::nullopt;
    // The negation is done in unsigned arithmetic, so the magnitude 2^63 turns into the int64
    // minimum without a signed overflow.
    return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

// The variable's number when it is one from low to high; else reported.
std::optional<std::int64_t> NumberIn(const char* variable, const char* text, std::int64_t low, std::int64_t high,
                                     const std::string& what) {
    // For example, VNXSIM_DEVICES set to "17" with a high of 16 is reported as "not a device count
    // from 1 to 16: '17'", and nothing is returned.
    const auto value = ParseNumber(text);
    if (value && *value >= low && *value <= high) return value;
    Complain(variable, std::string("not ") + what + ": '" + text + "'");
    return std::nullopt;
}

// The variable's number of bytes when accepts takes it; else reported.
std::optional<std::size_t> SizeIn(const char* variable, const char* text, bool (*accepts)(std::size_t),
                                  const std::string& what) {
    const auto bytes = ParseNumber(text);
    // Zero and negative numbers are turned away before the cast to size_t, so "-1" cannot wrap
    // into a huge size that accepts might take.
    if (bytes && *bytes > 0 && accepts(static_cast<std::size_t>(*bytes))) return static_cast<std::size_t>(*bytes);
    Complain(variable, "not " + what + ": '" + text + "'");
    return std::nullopt;
}

// Hexadecimal digits with an optional 0x, as bus addresses are written.
std::optional<std::uint32_t> ParseHex(std::string_view text) {
    // The 0x is optional, but "0x" alone leaves no digits and is rejected. A value beyond 32 bits
    // fails in from_chars.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    std::uint32_t value = 0;
    if (!AllDigits(text, std::isxdigit)) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc()) return std::nullopt;
    return value;
}

// The whole list, or nothing when an item is not a slave's bus address.
std::optional<std::vector<std::uint16_t>> ParseSlaves(const char* text) {
    // One bad item discards the whole list. An empty variable gives a single empty item, which
    // fails, so the caller keeps its default slaves. "a0, A2" gives 0xA0 and 0xA2.
    std::vector<std::uint16_t> slaves;
    for (const std::string& item : SplitList(text)) {
        const auto address = ParseHex(item);
        if (!address || !IsI2CSlave(*address)) {
            Complain("VNXSIM_I2C_SLAVES", "'" + item + "' is not an 8-bit bus address (hexadecimal, even, at most FE)");
            return std::nullopt;
        }
        slaves.push_back(static_cast<std::uint16_t>(*address));
    }
    return slaves;
}

}  // namespace

// A power of two has one bit set, so bytes & (bytes - 1) is zero: 64 & 63 == 0 is accepted, while
// 96 & 95 == 64 is rejected.
bool IsEepromPage(std::size_t bytes) { return bytes >= 1 && bytes <= kEepromBytes && (bytes & (bytes - 1)) == 0; }

// The address is in 8-bit form, so it must be even and at most 0xFE: 0xA0 passes, 0xA1 and 0x100
// do not.
bool IsI2CSlave(std::uint32_t address) { return address <= 0xFE && address % 2 == 0; }

bool IsFlashCapacity(std::size_t bytes) {
    return bytes >= kSmallestFlashBytes && bytes <= kLargestFlashBytes && (bytes & (bytes - 1)) == 0;
}

// Each variable is read on its own. A bad value is reported and leaves only that setting at its
// default. Everything is gathered into locals and kept only when the bench is built at the end.
void Library::LoadEnvironment() {
    // Each known name is marked failing. An unknown name is reported on its own, and the names
    // after it still apply.
    if (const auto names = Environment("VNXSIM_FAIL")) {
        for (const std::string& name : SplitList(*names)) {
            if (auto function = FindFunction(name)) {
                failing[static_cast<std::size_t>(*function)] = true;
            } else {
                Complain("VNXSIM_FAIL", "unknown function '" + name + "'");
            }
        }
    }
    if (const auto pairs = Environment("VNXSIM_RESULT")) {
        for (const std::string& pair : SplitList(*pairs)) {
            const std::size_t equals = pair.find('=');
            // Without '=', the whole pair is taken as the name and the value is nothing, so the
            // pair is reported. A later pair for the same function overwrites an earlier one.
            const auto function = FindFunction(pair.substr(0, equals));
            const auto value = equals == std::string::npos ? std::nullopt : ParseNumber(pair.substr(equals + 1));
            if (function && value) {
                forced[static_cast<std::size_t>(*function)] = *value;
            } else {
                Complain("VNXSIM_RESULT", "malformed pair '" + pair + "'");
            }
        }
    }
    if (const auto items = Environment("VNXSIM_FAIL_AT")) {
        for (const std::string& item : SplitList(*items)) {
            const std::size_t colon = item.find(':');
            const auto function = FindFunction(item.substr(0, colon));
            // "ReadFlash:3" appends 3 to that function's list, and several items may name the same
            // function. A missing colon or an unreadable count becomes 0, which the check below
            // rejects because counts start at 1.
            const std::int64_t call = colon == std::string::npos ? 0 : ParseNumber(item.substr(colon + 1)).value_or(0);
            if (function && call >= 1) {
                failAt[static_cast<std::size_t>(*function)].push_back(static_cast<std::uint64_t>(call));
            } else {
                Complain("VNXSIM_FAIL_AT", "malformed item '" + item + "' (NAME:K, K from 1)");
            }
        }
    }
    int devices = 1;
    if (const auto text = Environment("VNXSIM_DEVICES")) {
        if (auto count = NumberIn("VNXSIM_DEVICES", text->c_str(), 1, kMostDevices, "a device count from 1 to 16"))
            devices = static_cast<int>(*count);
    }
    if (const auto text = Environment("VNXSIM_LATENCY_US")) {
        if (auto microseconds = NumberIn("VNXSIM_LATENCY_US", text->c_str(), 0, 1000000, "a time from 0 to 1000000 us"))
            latency = std::chrono::microseconds(*microseconds);
    }
    bool nor = false;
    if (const auto text = Environment("VNXSIM_FLASH_NOR")) {
        if (auto on = NumberIn("VNXSIM_FLASH_NOR", text->c_str(), 0, 1, "0 or 1")) nor = *on == 1;
    }
    // This stays empty when the variable is unset or rejected, so the image or the default can
    // supply the capacity.
    std::optional<std::size_t> capacity;
    if (const auto text = Environment("VNXSIM_FLASH_BYTES"))
        capacity = SizeIn("VNXSIM_FLASH_BYTES", text->c_str(), IsFlashCapacity, "a power of two from 8192 to 16777216");
    std::size_t eepromPage = kEepromBytes;
    if (const auto text = Environment("VNXSIM_EEPROM_PAGE"))
        eepromPage = SizeIn("VNXSIM_EEPROM_PAGE", text->c_str(), IsEepromPage, "a power of two from 1 to 256")
                         .value_or(eepromPage);
    std::vector<std::uint16_t> slaves = kDefaultI2CSlaves;
    if (const auto text = Environment("VNXSIM_I2C_SLAVES")) slaves = ParseSlaves(text->c_str()).value_or(slaves);
    if (const auto text = Environment("VNXSIM_TRACE_TIMES")) {
        if (auto on = NumberIn("VNXSIM_TRACE_TIMES", text->c_str(), 0, 1, "0 or 1")) traceTimes = *on == 1;
    }
    if (const auto path = Environment("VNXSIM_TRACE")) {
        if (!trace.Open(*path)) Complain("VNXSIM_TRACE", std::string("cannot open ") + *path);
    }
    const std::string image = Environment("VNXSIM_FLASH").value_or("");
    // This is taken before the image can fill the capacity, so it is true whenever
    // VNXSIM_FLASH_BYTES gave no accepted capacity, even when the image then supplies one.
    const bool keptGivesCapacity = !capacity;
    if (!image.empty() && !capacity) {
        // An existing image gives the capacity (device N's its own).
        std::string error;
        const auto stamp = os::StampOf(image, error);
        // A 1048576-byte image sets the capacity. A 1000000-byte one is reported and the default
        // is used. A missing image, or one whose stamp cannot be read, leaves the capacity empty
        // without a report.
        if (stamp && stamp->exists && IsFlashCapacity(stamp->size)) {
            capacity = static_cast<std::size_t>(stamp->size);
        } else if (stamp && stamp->exists) {
            Complain("VNXSIM_FLASH", image + " holds " + std::to_string(stamp->size) +
                                         " bytes, not a flash capacity (a power of two from 8192 to 16777216)");
        }
    }
    Keeping keeping;
    keeping.folder = Environment("VNXSIM_STATE").value_or("");
    // When even the default folder is empty, the report below is given and the modules live only
    // in this program's memory.
    if (keeping.folder.empty()) keeping.folder = os::DefaultStateFolder("vnxsim");
    if (keeping.folder.empty())
        Complain("VNXSIM_STATE", "not set, and no folder for it (no home folder); the modules live in memory only");
    if (const auto text = Environment("VNXSIM_SYNC")) {
        // The comparison is case-sensitive. "exit" is accepted and keeps the default of syncing
        // only when asked; any other text is reported.
        if (*text == "call") {
            keeping.syncEachCall = true;
        } else if (*text != "exit") {
            Complain("VNXSIM_SYNC", std::string("not 'call' or 'exit': '") + *text + "'");
        }
    }
    if (const auto text = Environment("VNXSIM_POWER_CYCLE")) {
        if (auto on = NumberIn("VNXSIM_POWER_CYCLE", text->c_str(), 0, 1, "0 or 1")) keeping.powerCycle = *on == 1;
    }
    // A capacity that is still empty falls back to kDefaultFlashBytes. The device count, EEPROM
    // page and slaves are set after the bench is built.
    bench = Bench(capacity.value_or(kDefaultFlashBytes), nor, image, keptGivesCapacity, keeping);
    bench.devices = devices;
    bench.SetEepromPage(eepromPage);
    bench.SetI2CSlaves(slaves);
}

}  // namespace sim
