// A long run of random clicks on every button, with random field texts and
// random library failures, each checked against a small reference model of
// the console: which library calls with which arguments, which message box,
// which field text. A mismatch names the seed and the click, to replay it:
//   VNX_SOAK_SEED=S VNX_SOAK_CLICKS=N soak_test
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include "console_fixture.h"
#include "tests/main_dialog_controls.h"
#include "tests/reference_conversions.h"
#include "device/VnxCamLib.h"
#include "res/resource.h"
#include "simulator/library.h"

namespace {

using reference::DecimalNumber;
using reference::HexNumber;
using RefParsed = reference::Parsed;
using reference::Dump;

// The Context box as a write reads it: its first 8191 bytes.
reference::Parsed RefParse(const std::string& text, std::size_t max) {
    return reference::ParseDump(text.substr(0, 8191), max);
}

// Formats a value as upper-case hex with a 0x prefix, the form the expected calls use for their
// arguments; 31 gives "0x1F".
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Writes each byte as two upper-case digits with one space between bytes, so {1, 10, 255} gives
// "[01 0A FF]" and an empty vector gives "[]"; piece holds a space, two digits and the terminator.
std::string Bytes(const std::vector<std::uint8_t>& bytes) {
    std::string text = "[";
    char piece[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(piece, sizeof piece, "%s%02X", i ? " " : "", bytes[i]);
        text += piece;
    }
    return text + "]";
}

// A trace line split into its call and its result.
struct Call {
    std::string call;  // NAME(ARGS)
    long long result = 0;
};

std::vector<Call> Calls() {
    std::vector<Call> calls;
    for (const std::string& line : sim::CallLog()) {
        // The split is at the last " = ", so the result is whatever follows it, read as a signed
        // 64-bit number.
        const std::size_t equals = line.rfind(" = ");
        calls.push_back({line.substr(0, equals), std::stoll(line.substr(equals + 3))});
    }
    return calls;
}

// The bytes of a [..] argument.
std::vector<std::uint8_t> BytesIn(const std::string& call) {
    std::vector<std::uint8_t> bytes;
    // Takes two-digit hex pairs at steps of three (two digits and a space), starting just after
    // the first '[' and ending at the first ']'; "[01 FF]" gives {0x01, 0xFF} and "[]" gives
    // nothing, because open + 1 equals close.
    const std::size_t open = call.find('['), close = call.find(']');
    for (std::size_t i = open + 1; i + 1 < close + 1 && i < close; i += 3)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(call.substr(i, 2), nullptr, 16)));
    return bytes;
}

// What the model expects of one click.
struct Expected {
    std::vector<std::string> calls;  // exact calls; a trailing * matches any rest
    std::vector<Box> boxes;
    std::map<int, std::string> fields;  // fields that must hold these texts
};

bool CallMatches(const std::string& expected, const std::string& actual) {
    // A pattern ending in * matches any call that starts with the text before the star, so
    // "VNX_GetICType(*" accepts whatever buffer argument was logged.
    if (!expected.empty() && expected.back() == '*')
        return actual.compare(0, expected.size() - 1, expected, 0, expected.size() - 1) == 0;
    return expected == actual;
}

// The name of each simulated library function, by index, so a fault can be put on one picked at
// random.
const std::vector<std::string> kFunctions = [] {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < sim::kFunctionCount; ++i)
        names.push_back(sim::FunctionName(static_cast<sim::Function>(i)));
    return names;
}();

// Every button and edit control of the main dialog: the buttons to click and the fields to type
// into.
const std::vector<int> kButtons = main_dialog::IdsOf("Button");
const std::vector<int> kFields = main_dialog::IdsOf("Edit");

// Soak owns the run's only random engine, so field texts, faults and buttons are all drawn from it
// in a fixed order and a seed alone replays the run.
class Soak {
public:
    explicit Soak(unsigned seed) : m_random(seed) {}

    std::string RandomText() {
        static const char* const kSamples[] = {"",
                                               "0",
                                               "1a",
                                               "0x1F",
                                               "-1",
                                               "F0001",
                                               "8K",
                                               "8192",
                                               "-2147483649",
                                               "123456789ABCDEF",
                                               "A0",
                                               "6C",
                                               "300A",
                                               "1FA0",
                                               "2",
                                               "é關於",
                                               " , ; ",
                                               "0010:   01, 02, \r\n",
                                               "20 1 2 3 4 5 6 7 8 9 A"};
        // Cases 0 to 2 pick a fixed sample, 3 to 5 a dump, binary or long text, and 6 and 7 a
        // decimal number from -100 to 69899.
        switch (Pick(8)) {
            case 0:
            case 1:
            case 2: return kSamples[Pick(std::size(kSamples))];
            case 3: {  // dump text of random bytes
                std::vector<std::uint8_t> bytes(Pick(40));
                for (auto& b : bytes) b = static_cast<std::uint8_t>(m_random());
                // The base address is a random 32-bit value shifted right by 0 to 31 bits, so
                // small and large addresses both occur.
                return Dump(bytes, static_cast<std::uint32_t>(m_random()) >> Pick(32));
            }
            case 4: {  // binary
                std::string text(Pick(64), '\0');
                // Binary text may hold NUL bytes and bytes above 0x7F.
                for (auto& c : text) c = static_cast<char>(m_random());
                return text;
            }
            case 5: {  // long: around the 8191-byte cut, or far beyond
                static const std::size_t kLengths[] = {8190, 8191, 8192, 8193, 100000};
                std::string text(kLengths[Pick(5)], ' ');
                // Drops a digit, x, colon or comma every 1 to 7 characters among spaces, so tokens
                // fall on both sides of the cut.
                for (std::size_t i = 0; i < text.size(); i += 1 + Pick(7)) text[i] = "0123456789abcdefXx:,"[Pick(20)];
                return text;
            }
            default: return std::to_string(static_cast<int>(m_random() % 70000) - 100);
        }
    }

    // Uniform over 0 to n - 1; n must be at least 1.
    std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random); }

    void InjectFaults() {
        // Faults from the last click are cleared first; then with chance 3 in 10 one random
        // function fails, and with chance 2 in 10 one is forced to return a listed result, among
        // them 63 to 65 next to the 64 a flash write must return.
        sim::ClearFaults();
        if (Pick(10) < 3) sim::Fail(kFunctions[Pick(kFunctions.size())]);
        if (Pick(10) < 2) {
            static const std::int64_t kResults[] = {0, 1, 2, -1, 63, 64, 65, 255, 256, 8192};
            sim::ForceResult(kFunctions[Pick(kFunctions.size())], kResults[Pick(std::size(kResults))]);
        }
    }

private:
    std::mt19937 m_random;
};

// The model: what the click on button must do, given the fields before it
// and the results the library gave (read off the calls that reached it).
Expected Model(int button, const std::map<int, std::string>& field, const std::vector<Call>& calls) {
    Expected e;
    // result(i) is the i-th logged call's result, or 0 when fewer calls reached the library, so a
    // call that never came reads as a failure.
    const auto result = [&](std::size_t i) { return i < calls.size() ? calls[i].result : 0; };
    const auto report = [&](bool ok, const char* success, const char* error) {
        e.boxes.push_back(ok ? Box{success, "Success"} : Box{error, "Error"});
    };
    // Only the low 16 bits of the address field count; "F0001" gives 0x0001.
    const std::uint32_t regAddr = HexNumber(field.at(IDC_REG_ADDR)) & 0xFFFF;
    // A read expects exactly one call: a nonzero result puts the dump of shown at regAddr into
    // Context, a zero result gives an error box and leaves Context as it was.
    const auto read = [&](const std::string& call, const char* error, std::vector<std::uint8_t> shown) {
        e.calls = {call};
        if (result(0) != 0) {
            e.fields[IDC_CONTEXT] = Dump(shown, regAddr);
        } else {
            e.boxes.push_back({error, "Error"});
        }
    };
    // Writes report only a failure.
    const auto write = [&](const char* button, std::size_t max, bool needsValue, const char* error, auto call) {
        // The parse and the digit test see the same first 8191 bytes; without any hex digit there
        // is no address, and an empty byte list matters only when needsValue is set.
        const RefParsed parsed = RefParse(field.at(IDC_CONTEXT), max);
        const std::string read = field.at(IDC_CONTEXT).substr(0, 8191);
        const bool holdsDigit = std::any_of(read.begin(), read.end(),
                                            [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
        if (!holdsDigit || (needsValue && parsed.bytes.empty())) {
            e.boxes.push_back(
                {std::string(button) + ": the Context box holds no " + (holdsDigit ? "value" : "address"), "Error"});
            return;
        }
        // The call is built from the parsed address and bytes; success shows no box.
        e.calls = {call(parsed)};
        if (result(0) == 0) e.boxes.push_back({error, "Error"});
    };
    const std::vector<std::uint8_t> noBytes;
    // The bytes in the first logged call's bracketed argument, the data the library handed back,
    // become the data the model expects shown; empty when no call was logged.
    const std::vector<std::uint8_t> observed = calls.empty() ? noBytes : BytesIn(calls[0].call);
    switch (button) {
        case IDC_INITIALIZE:
            e.calls = {"VNX_Initialize()"};
            // Only results 1 and 0 give a box, so a forced 2, -1 or 64 must show none.
            if (result(0) == 1 || result(0) == 0)
                report(result(0) == 1, "Initialization Success", "Initialization Error");
            break;
        case IDC_UNINITIALIZE:
            e.calls = {"VNX_UnInitialize()"};
            if (result(0) == 1 || result(0) == 0)
                report(result(0) == 1, "UnInitialization Success", "UnInitialization Error");
            break;
        case IDC_SET_DEVICE_IDX: {
            const std::uint32_t index = HexNumber(field.at(IDC_INDEX)) & 0xFFFF;
            // Any nonzero result is success here; the box shows the index in lower-case hex with a
            // trailing space, so "0x1F" gives "Index : 1f ".
            e.calls = {"VNX_SetDeviceIdx(" + Hex(index) + ")"};
            char text[32];
            std::snprintf(text, sizeof text, "Index : %x ", index);
            e.boxes.push_back(result(0) ? Box{text, "Device Index"} : Box{"SetDeviceIndedx Error", "Error"});
            break;
        }
        case IDC_GET_IC_TYPE: {
            e.calls = {"VNX_GetICType(*"};
            std::string type;
            // The type text runs up to the first zero byte and is cut to 8 characters.
            for (std::uint8_t b : observed) {
                if (b == 0) break;
                type += static_cast<char>(b);
            }
            if (result(0)) e.fields[IDC_CONTEXT] = type.substr(0, 8);
            else e.boxes.push_back({"GetICType Error", "Error"});
            break;
        }
        case IDC_BCD_DEVICE: {
            e.calls = {"VNX_GetBcdDevice(*"};
            if (result(0)) {
                // Offset 17 skips "VNX_GetBcdDevice(" and the argument is read as hex; 0x0210 is
                // shown as "BcdDevice:02.10".
                const unsigned value = static_cast<unsigned>(std::stoul(calls[0].call.substr(17), nullptr, 16));
                char text[32];
                std::snprintf(text, sizeof text, "BcdDevice:%02x.%02x", value >> 8, value & 0xFF);
                e.fields[IDC_CONTEXT] = text;
            } else {
                e.boxes.push_back({"GetBcdDevice Error", "Error"});
            }
            break;
        }
        case IDC_GET_PID_VID: {
            e.calls = {"VNX_GetPIDVID(*"};
            if (result(0)) {
                unsigned vid = 0, pid = 0;
                // The call logs VID before PID, while the field shows PID first.
                std::sscanf(calls[0].call.c_str(), "VNX_GetPIDVID(0x%X, 0x%X)", &vid, &pid);
                char text[48];
                std::snprintf(text, sizeof text, "PID = %04x , VID = %04x", pid, vid);
                e.fields[IDC_CONTEXT] = text;
            } else {
                e.boxes.push_back({"GetPIDVID Error", "Error"});
            }
            break;
        }
        case IDC_GET_FLASH_SIZE:
            e.calls = {"VNX_GetFlashSize()"};
            // No box either way: the field shows the result cut to 32 bits in signed decimal, so a
            // forced -1 shows "-1".
            e.fields[IDC_SIZE] = std::to_string(static_cast<std::int32_t>(result(0)));
            break;
        case IDC_SET_FLASH_SIZE:
            // The size field is read by atol rules and passed as its 32-bit pattern, so "-1"
            // becomes 0xFFFFFFFF.
            e.calls = {"VNX_SetFlashSize(" + Hex(static_cast<std::uint32_t>(DecimalNumber(field.at(IDC_SIZE)))) + ")"};
            report(result(0) != 0, "SetFlashSize Success", "SetFlashSize Error");
            break;
        case IDC_ENABLE_PROTECT:
        case IDC_DISABLE_PROTECT:
            e.calls = {std::string("VNX_SetWriteProtect(") + (button == IDC_ENABLE_PROTECT ? "0x1)" : "0x0)")};
            report(result(0) != 0, "SetWriteProtect Success", "SetWriteProtect Error");
            break;
        case IDC_READ_FLASH: read("VNX_ReadFlash(" + Hex(regAddr) + ", 0x1, *", "ReadEEPROM Error", observed); break;
        case IDC_WRITE_FLASH: {
            // The warning box comes first, even when setting the size then fails and nothing else
            // is called.
            e.boxes.push_back({kWriteFlashWarning, "Wrong"});
            e.calls = {"VNX_SetFlashSize(0x2000)"};
            if (result(0) == 0) {
                e.boxes.push_back({"SetFlash Size fail", "Error"});
                break;
            }
            // The block is 64 bytes, 1 to 15 followed by zeros, written at 0x1FA0 between
            // unprotect and protect.
            std::vector<std::uint8_t> block(64, 0);
            for (int i = 0; i < 15; ++i) block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
            e.calls.push_back("VNX_SetWriteProtect(0x0)");
            e.calls.push_back("VNX_WriteFlash(0x1FA0, 0x40, " + Bytes(block) + ")");
            e.calls.push_back("VNX_SetWriteProtect(0x1)");
            // The write must return exactly 64; the unprotect result is not checked, and both
            // error boxes can appear on one click.
            if (result(2) != 64) e.boxes.push_back({"update MP Data error", "Error"});
            if (result(3) == 0) e.boxes.push_back({"SetWriteProtect Error", "Error"});
            break;
        }
        case IDC_ERASE_ALL:
            // A size field that is zero, negative or not a number stops the click before any
            // library call.
            if (DecimalNumber(field.at(IDC_SIZE)) <= 0) {
                e.boxes.push_back({"Please Set FLASH Size", "Error"});
                break;
            }
            e.calls = {"VNX_EraseAll()"};
            report(result(0) != 0, "EraseAll Success", "EraseAll Error");
            break;
        case IDC_READ_ASIC: read("VNX_ReadASICRegister(" + Hex(regAddr) + ", *", "ReadASIC Error", observed); break;
        case IDC_READ_SENSOR: {
            std::vector<std::uint8_t> low;
            // Only the low byte of the value logged by the call is shown; on failure low stays
            // empty and read gives the error box.
            if (result(0)) {
                unsigned address = 0, value = 0;
                std::sscanf(calls[0].call.c_str(), "VNX_ReadSensorRegister(0x%X, 0x%X", &address, &value);
                low.push_back(static_cast<std::uint8_t>(value));
            }
            read("VNX_ReadSensorRegister(" + Hex(regAddr) + ", *", "ReadSensor Error", low);
            break;
        }
        case IDC_READ_FROM_I2C:
            // An I2C read always asks for 8 bytes.
            read("VNX_ProcReadFromI2C(" + Hex(regAddr) + ", 0x8, *", "ReadFromI2c Error", observed);
            break;
        case IDC_WRITE_ASIC:
            // Register writes parse at most one byte and use only that byte.
            write("WriteASIC", 1, true, "WriteASIC Error", [](const RefParsed& p) {
                return "VNX_WriteASICRegister(" + Hex(p.address) + ", " + Hex(p.bytes[0]) + ")";
            });
            break;
        case IDC_WRITE_SENSOR:
            write("WriteSensor", 1, true, "WriteSensor Error", [](const RefParsed& p) {
                return "VNX_WriteSensorRegister(" + Hex(p.address) + ", " + Hex(p.bytes[0]) + ", 0x1)";
            });
            break;
        case IDC_WRITE_TO_I2C:
            write("WriteToI2C", 8, false, "WriteToI2c Error", [](const RefParsed& p) {
                std::vector<std::uint8_t> block = p.bytes;
                // Fewer than 8 parsed bytes are padded with zeros; max 8 keeps more from being
                // parsed.
                block.resize(8, 0);
                return "VNX_ProcWriteToI2C(" + Hex(p.address) + ", 0x8, " + Bytes(block) + ")";
            });
            break;
        case IDC_CONFIGURE_I2C:
            // Both fields are read as hex and cut to their low 16 bits.
            e.calls = {"VNX_ProcConfigureI2C(" + Hex(HexNumber(field.at(IDC_SLAVE_ADDR)) & 0xFFFF) + ", " +
                       Hex(HexNumber(field.at(IDC_I2C_PARAM)) & 0xFFFF) + ")"};
            report(result(0) != 0, "ConfigureI2C Success", "ConfigureI2C Error");
            break;
    }
    return e;
}

unsigned EnvironmentNumber(const char* name, unsigned fallback) {
    const char* value = std::getenv(name);
    // A set value is read as decimal, so text that is not a number gives 0; an unset variable
    // gives the fallback.
    return value != nullptr ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : fallback;
}

TEST_F(ConsoleTest, RandomClicksFollowTheModel) {
    const unsigned seed = EnvironmentNumber("VNX_SOAK_SEED", 20261216);
    const unsigned clicks = EnvironmentNumber("VNX_SOAK_CLICKS", 100000);
    Soak soak(seed);
    VNX_Initialize();
    sim::SetDevices(0x10000);  // so that any index can be selected
    // The platform's count of held objects before the run, compared with the count after all
    // clicks.
    const std::size_t heldBefore = headless::HeldObjects();
    for (unsigned click = 1; click <= clicks; ++click) {
        const std::string where = "seed " + std::to_string(seed) + ", click " + std::to_string(click);
        for (int id : kFields)
            if (soak.Pick(4) == 0) Type(id, soak.RandomText());
        std::map<int, std::string> before;
        // The texts as they stand before the click are what the model reads.
        for (int id : kFields) before[id] = Text(id);
        soak.InjectFaults();
        // Log and boxes are cleared so that only this click's calls and boxes are compared.
        sim::ClearCallLog();
        headless::MessageBoxes().clear();
        const int button = kButtons[soak.Pick(std::size(kButtons))];

        Click(button);

        const std::vector<Call> calls = Calls();
        const Expected expected = Model(button, before, calls);
        // Calls are compared by count first, then pattern by pattern in order.
        bool same = calls.size() == expected.calls.size();
        for (std::size_t i = 0; same && i < calls.size(); ++i) same = CallMatches(expected.calls[i], calls[i].call);
        ASSERT_TRUE(same) << where << ": button " << button << ", calls " << ::testing::PrintToString(sim::CallLog())
                          << ", expected " << ::testing::PrintToString(expected.calls);
        ASSERT_EQ(Boxes(), expected.boxes) << where << ": button " << button;
        for (int id : kFields) {
            const auto wanted = expected.fields.find(id);
            // A field the model does not name must keep its text from before the click.
            ASSERT_EQ(Text(id), wanted != expected.fields.end() ? wanted->second : before[id])
                << where << ": button " << button << ", field " << id;
        }
        // Now and then the window chrome: the About box and the painting.
        if (click % 97 == 0) dialog.WindowProc(WM_SYSCOMMAND, ID_SYS_ABOUT, 0);
        if (click % 89 == 0) {
            // Click numbers divisible by 89 alternate between odd and even, so painting alternates
            // between the iconic and normal window.
            headless::Settings().iconic = click % 2 == 0;
            dialog.WindowProc(WM_PAINT, 0, 0);
        }
        // Clearing the platform's call record every 1000 clicks keeps it from growing through the
        // whole run.
        if (click % 1000 == 0) headless::Calls().clear();
    }
    EXPECT_EQ(headless::HeldObjects(), heldBefore) << "objects held by the platform before and after the clicks";
    std::printf("%u clicks from seed %u; %zu platform objects held before and after\n", clicks, seed, heldBefore);
}

}  // namespace
