#include "cli/commands/script_from_trace.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>

#include "cli/commands/actions.h"
#include "cli/commands/command_tree.h"
#include "cli/commands/scripts.h"
#include "cli/commands/usage_error.h"
#include "cli/files/input_file.h"
#include "cli/files/numbers.h"
#include "cli/files/trace_record.h"
#include "cli/output/hex.h"
#include "cli/output/printable.h"
#include "device/results.h"

namespace vnxcam {
namespace {

using LineWords = std::vector<std::string>;
using Calls = std::vector<TraceCall>;

constexpr auto kMostI2CCall = static_cast<std::uint32_t>(vnx::kI2CCallBytes);
constexpr auto kMostFlashCall = static_cast<std::uint32_t>(vnx::kFlashCallBytes);

std::string HexWord(std::uint32_t value) { return Hex("%X", value); }
std::string ByteWord(std::uint32_t value) { return Hex("%02X", value); }

// What the script line gives for a call: its words, and what it expects
// (the read's bytes) apart, so that the expectations can be left out.
struct Line {
    LineWords words;
    LineWords expect;
    std::string comment;  // what the record shows and no option compares
    std::string none;     // without words: why no script line makes the call
};

Line NoLine(std::string reason) { return {{}, {}, {}, std::move(reason)}; }

bool Is(const TraceCall& call, vnx::Function function) { return call.function == function; }

// A call that succeeded as vnxcam counts success.
bool Answered(const TraceCall& call) {
    const bool counted = Is(call, vnx::Function::WriteFlash);
    return vnx::Succeeds(vnx::SuccessOf(call.function).script, call.result,
                         counted ? static_cast<std::int32_t>(call.arguments[1].number) : 0);
}

// The IC type's text, up to its zero.
std::string ICType(const std::vector<std::uint8_t>& bytes) {
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    return std::string(text, strnlen(text, bytes.size()));
}

// Whether text stands as one script word that is no option: visible ASCII,
// no quote, not beginning a comment or an option.
bool IsPlainWord(const std::string& text) {
    if (text.empty() || text.front() == '#' || text.front() == '-') return false;
    for (char c : text)
        if (c <= ' ' || c > '~' || c == '"') return false;
    return true;
}

// info with the fields its four calls read; a comment shows them when the
// IC type cannot be a script word.
Line InfoLine(const Calls& calls, std::size_t at) {
    const std::string type = ICType(calls[at].arguments[0].bytes);
    const auto release = static_cast<std::uint16_t>(calls[at + 1].arguments[0].number);
    const LineWords fields = {ReleaseText(release), Hex("%04x", calls[at + 2].arguments[0].number),
                              Hex("%04x", calls[at + 2].arguments[1].number), std::to_string(calls[at + 3].result)};
    Line line{{"info"}, {}, {}};
    if (IsPlainWord(type)) {
        line.expect = {"--expect", type};
        line.expect.insert(line.expect.end(), fields.begin(), fields.end());
    } else {
        line.comment = "recorded: IC type " + Printable(type) + ", release " + fields[0] + ", VID " + fields[1] +
                       ", PID " + fields[2] + ", flash size " + fields[3];
    }
    return line;
}

// The calls from at on, when they are those of one command that makes
// several: info's four identification reads, or the erase with the
// protection switched off before and on after; how many they are.
std::size_t CommandOfSeveral(const Calls& calls, std::size_t at, Line& line) {
    const auto matches = [&](std::initializer_list<vnx::Function> functions) {
        if (at + functions.size() > calls.size()) return false;
        std::size_t i = at;
        for (vnx::Function function : functions)
            if (!Is(calls[i], function) || !Answered(calls[i++])) return false;
        return true;
    };
    using F = vnx::Function;
    if (matches({F::GetICType, F::GetBcdDevice, F::GetPIDVID, F::GetFlashSize}) &&
        calls[at + 1].arguments[0].number <= 0xFFFF && calls[at + 2].arguments[0].number <= 0xFFFF &&
        calls[at + 2].arguments[1].number <= 0xFFFF) {
        line = InfoLine(calls, at);
        return 4;
    }
    if (matches({F::SetWriteProtect, F::EraseAll, F::SetWriteProtect}) && calls[at].arguments[0].number == 0 &&
        calls[at + 2].arguments[0].number == 1) {
        line.words = {"flash", "erase", "--yes", "--no-backup"};
        return 3;
    }
    return 0;
}

// A read's line, expecting bytes.
Line Read(const std::string& space, std::uint32_t address, const std::vector<std::uint8_t>& bytes,
          std::optional<std::uint32_t> count = std::nullopt, const std::string& read = "read") {
    Line line{{space, read, HexWord(address)}, {"--expect"}, {}};
    if (count) line.words.push_back(std::to_string(*count));
    for (std::uint8_t byte : bytes) line.expect.push_back(ByteWord(byte));
    return line;
}

Line Write(LineWords words, const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t byte : bytes) words.push_back(ByteWord(byte));
    return {std::move(words), {}, {}};
}

// Why no line makes a transfer of count bytes, empty when one does: a line's
// call moves 1 to most bytes.
std::string CountReason(const std::string& command, std::uint32_t count, std::uint32_t most) {
    if (count >= 1 && count <= most) return {};
    return "a call of " + command + " moves 1 to " + std::to_string(most) + " bytes, not " +
           std::to_string(static_cast<std::int32_t>(count));
}

// The line that makes exactly this one call; no words, and the reason, when
// none does.
Line CommandOfOne(const TraceCall& call) {
    const auto number = [&](std::size_t i) { return call.arguments[i].number; };
    const auto bytes = [&](std::size_t i) { return call.arguments[i].bytes; };
    const char* identification = "only info makes it, with the other three identification calls after VNX_GetICType";
    switch (call.function) {
        case vnx::Function::SetDeviceIdx: return {{"device", std::to_string(number(0))}, {}, {}};
        case vnx::Function::GetICType: return NoLine(identification);
        case vnx::Function::GetBcdDevice:
            if (number(0) > 0xFFFF) return NoLine("the release " + Hex("0x%X", number(0)) + " has more than 16 bits");
            return NoLine(identification);
        case vnx::Function::GetPIDVID:
            if (number(0) > 0xFFFF || number(1) > 0xFFFF)
                return NoLine("an id of " + Hex("0x%X", std::max(number(0), number(1))) + " has more than 16 bits");
            return NoLine(identification);
        case vnx::Function::GetFlashSize:
            return {{"flash", "size"}, {"--expect", std::to_string(call.result)}, {}, {}};
        case vnx::Function::SetFlashSize:
            return {{"flash", "size", std::to_string(static_cast<std::int32_t>(number(0)))}, {}, {}};
        case vnx::Function::SetWriteProtect:
            if (number(0) > 1)
                return NoLine("flash protect switches with 1 (on) or 0 (off), not " + Hex("0x%X", number(0)));
            return {{"flash", "protect", number(0) == 1 ? "on" : "off"}, {}, {}};
        case vnx::Function::EraseAll: return {{"flash", "erase", "--raw", "--yes"}, {}, {}};
        case vnx::Function::ReadASICRegister: return Read("asic", number(0), bytes(1));
        case vnx::Function::WriteASICRegister: return {{"asic", "write", HexWord(number(0)), ByteWord(number(1))}, {}, {}};
        case vnx::Function::ReadSensorRegister:
            if (number(2) != 1) return NoLine("a sensor register call of vnxcam passes 1, not " + Hex("0x%X", number(2)));
            if (number(1) > 0xFF)
                return NoLine("the value read, " + Hex("0x%X", number(1)) + ", is more than the byte sensor read compares");
            return Read("sensor", number(0), {static_cast<std::uint8_t>(number(1))});
        case vnx::Function::WriteSensorRegister:
            if (number(2) != 1) return NoLine("a sensor register call of vnxcam passes 1, not " + Hex("0x%X", number(2)));
            return {{"sensor", "write", HexWord(number(0)), ByteWord(number(1))}, {}, {}};
        case vnx::Function::ProcConfigureI2C: {
            Line line{{"i2c", "config", HexWord(number(0)), HexWord(number(1))}, {}, {}};
            if (number(0) > 0xFF) line.words.push_back("--any-slave");
            return line;
        }
        case vnx::Function::ProcReadFromI2C:
            if (auto reason = CountReason("i2c read", number(1), kMostI2CCall); !reason.empty()) return NoLine(reason);
            return Read("i2c", number(0), bytes(2), number(1));
        case vnx::Function::ProcWriteToI2C:
            if (auto reason = CountReason("i2c write", number(1), kMostI2CCall); !reason.empty()) return NoLine(reason);
            return Write({"i2c", "write", HexWord(number(0))}, bytes(2));
        case vnx::Function::ReadFlash:
            if (auto reason = CountReason("flash dump", number(1), kMostFlashCall); !reason.empty())
                return NoLine(reason);
            return Read("flash", number(0), bytes(2), number(1), "dump");
        case vnx::Function::WriteFlash: {
            if (auto reason = CountReason("flash poke", number(1), kMostFlashCall); !reason.empty())
                return NoLine(reason);
            Line line = Write({"flash", "poke", HexWord(number(0))}, bytes(2));
            line.words.push_back("--yes");
            return line;
        }
        default: return NoLine("the session's own call");
    }
}

struct TraceScriptOptions {
    bool expect = true;  // without it the reads compare nothing
    // A pause between two calls longer than this becomes a delay line.
    std::optional<std::uint32_t> delaysOverMs;
};

class ScriptWriter {
public:
    // Each line it writes is checked as a script line, with no global option.
    ScriptWriter(const TraceScriptOptions& options, const NewLineChecker& newLineChecker, Io& io)
        : m_expect(options.expect),
          m_delaysOver(options.delaysOverMs),
          m_io(io),
          m_checker(newLineChecker(m_options, "the script")) {}

    // Writes the line for the calls from at on, after a delay for the pause
    // before them; how many it stands for.
    std::size_t Write(const Calls& calls, std::size_t at) {
        const TraceCall& call = calls[at];
        if (at > 0) Pause(calls[at - 1], call);
        if (Is(call, vnx::Function::Initialize) || Is(call, vnx::Function::UnInitialize)) return 1;
        if (!Answered(call)) {
            Comment("failed: " + call.text);
            return 1;
        }
        Line line;
        const std::size_t several = CommandOfSeveral(calls, at, line);
        if (several == 0) line = CommandOfOne(call);
        const std::size_t count = several == 0 ? 1 : several;
        if (line.words.empty()) {
            Comment("no script line makes this call (" + line.none + "): " + call.text);
            return 1;
        }
        if (m_expect && !line.expect.empty())
            line.words.insert(line.words.end(), line.expect.begin(), line.expect.end());
        try {
            m_checker->Check(line.words, ++m_lines, m_io);
        } catch (const InputError& error) {
            for (std::size_t i = at; i < at + count; ++i)
                Comment("no script line makes this call (" + std::string(error.what()) + "): " + calls[i].text);
            return count;
        }
        std::string text;
        for (const std::string& word : line.words) text += (text.empty() ? "" : " ") + word;
        if (m_expect && !line.comment.empty()) text += "  # " + line.comment;
        m_text += text + "\n";
        return count;
    }

    void Comment(const std::string& text) { m_text += "# " + text + "\n"; }
    const std::string& Text() const { return m_text; }

private:
    // Delay lines for a pause from the end of one call to the start of the
    // next longer than asked for, to the nearest millisecond.
    void Pause(const TraceCall& before, const TraceCall& after) {
        if (!m_delaysOver || !before.time || !after.time) return;
        const std::int64_t pause = after.time->startedUs - before.time->startedUs - before.time->tookUs;
        if (pause <= static_cast<std::int64_t>(*m_delaysOver) * 1000) return;
        for (std::int64_t left = (pause + 500) / 1000; left > 0; left -= kLongestDelay)
            m_text += "delay " + std::to_string(std::min<std::int64_t>(left, kLongestDelay)) + "\n";
    }

    bool m_expect;
    std::optional<std::uint32_t> m_delaysOver;
    Io& m_io;
    GlobalOptions m_options;
    std::unique_ptr<LineChecker> m_checker;
    int m_lines = 0;
    std::string m_text;
};

// The script's text; name is the record's, for its first line.
std::string ScriptFromTrace(const std::string& name, const std::vector<TraceCall>& calls,
                            const TraceScriptOptions& options, const NewLineChecker& newLineChecker, Io& io) {
    ScriptWriter writer(options, newLineChecker, io);
    writer.Comment("vnxcam script-from-trace " + Printable(name) + (options.expect ? "" : " --no-expect") +
                   (options.delaysOverMs ? " --delays-over " + std::to_string(*options.delaysOverMs) : ""));
    for (std::size_t at = 0; at < calls.size();) at += writer.Write(calls, at);
    return writer.Text();
}

struct TraceWords {
    std::string trace, delaysOver;
    bool noExpect = false;
};

// A script printed from a record: no library session, so no global option
// but --quiet applies. The record is read when the command runs.
Invocation CheckScriptFromTrace(const Checking& checking, const TraceWords& words) {
    const GlobalOptions& global = checking.options;
    if (global.device || global.devices || global.json || global.yes)
        throw UsageError("script-from-trace: --device, --devices, --json and --yes do not apply; it prints a script");
    TraceScriptOptions convert;
    convert.expect = !words.noExpect;
    if (!words.delaysOver.empty())
        convert.delaysOverMs = CountArgument("--delays-over", words.delaysOver, 0, kLongestDelay);
    Invocation invocation;
    invocation.kind = Invocation::Kind::Standalone;
    invocation.standalone = [trace = words.trace, convert, newLineChecker = checking.newLineChecker](Io& io) {
        std::string problem;
        const auto text = ReadInput(trace, io, problem);
        if (!text) throw UsageError(problem);
        io.out << ScriptFromTrace(trace, ParseTraceRecord(trace, WithoutByteOrderMark(*text)), convert,
                                  newLineChecker, io);
        return 0;
    };
    return invocation;
}

}  // namespace

void AddScriptFromTraceCommand(CommandTree& tree) {
    if (tree.ForScripts()) return;
    CLI::App* convert = tree.Root().add_subcommand(
        "script-from-trace",
        "Print a script that makes the library calls of TRACE again, each read with --expect of what it read");
    const auto words = tree.NewWords<TraceWords>();
    convert->add_option("TRACE", words->trace, "A record of library calls (VNXSIM_TRACE, VNXREC_TRACE), or -")
        ->required();
    convert->add_flag("--no-expect", words->noExpect, "Leave the expectations out");
    convert
        ->add_option("--delays-over", words->delaysOver,
                     "Each pause between two calls longer than MS milliseconds becomes a delay line (a record "
                     "with each call's start: VNXREC_TIMES=1, VNXSIM_TRACE_TIMES=1)")
        ->type_name("MS");
    convert->footer(
        "The session's VNX_Initialize and VNX_UnInitialize are left out; a call that failed, or that no script\n"
        "line makes on its own, stays as a comment. vnxcam run plays the script: exit 1 names the line whose\n"
        "read differs.");
    tree.AddInvocation(convert, [words](const Checking& checking) { return CheckScriptFromTrace(checking, *words); });
}

}  // namespace vnxcam
