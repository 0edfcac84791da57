/*
 * Turns a trace record into TraceCalls: ParseTraceRecord walks the lines, attaches time notes from
 * '#' lines, and hands each other line to ParseCall. ParseCall finds the function's Signature,
 * splits and parses the arguments by their kinds, parses the result, decides success by the
 * library's rule, and then checks that out values and buffers agree with that success. The first
 * line that fails any step becomes an InputError naming the record and line.
 */
#include "cli/files/trace_record.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/files/numbers.h"
#include "cli/files/input_error.h"
#include "device/results.h"

namespace vnxcam {
namespace {

// What each argument is: N a number, O an out value, B an output buffer,
// I an input buffer. A wide result is 32 bits and signed, the others 8 bits.
struct Signature {
    vnx::Function function;
    const char* kinds;
    bool wideResult;
};

// Looked up by the name FunctionName gives each function; the kinds string has one letter per
// argument, so its length is the argument count a line must have.
constexpr Signature kSignatures[] = {
    {vnx::Function::Initialize, "", true},
    {vnx::Function::UnInitialize, "", false},
    {vnx::Function::SetDeviceIdx, "N", false},
    {vnx::Function::GetICType, "B", false},
    {vnx::Function::GetBcdDevice, "O", false},
    {vnx::Function::GetPIDVID, "OO", false},
    {vnx::Function::GetFlashSize, "", true},
    {vnx::Function::SetFlashSize, "N", false},
    {vnx::Function::SetWriteProtect, "N", false},
    {vnx::Function::ReadFlash, "NNB", true},
    {vnx::Function::WriteFlash, "NNI", true},
    {vnx::Function::EraseAll, "", false},
    {vnx::Function::ReadASICRegister, "NB", false},
    {vnx::Function::WriteASICRegister, "NN", false},
    {vnx::Function::ReadSensorRegister, "NON", false},
    {vnx::Function::WriteSensorRegister, "NNN", false},
    {vnx::Function::ProcConfigureI2C, "NN", false},
    {vnx::Function::ProcReadFromI2C, "NNB", false},
    {vnx::Function::ProcWriteToI2C, "NNI", false},
};

constexpr std::size_t kLongestName = 64;
constexpr const char* kNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";

bool IsName(std::string_view text) {
    return !text.empty() && text.size() <= kLongestName &&
           text.find_first_not_of(kNameCharacters) == std::string_view::npos;
}

const Signature* FindSignature(std::string_view name) {
    for (const Signature& signature : kSignatures)
        if (name == vnx::FunctionName(signature.function)) return &signature;
    return nullptr;
}

// Two hexadecimal digits.
std::optional<std::uint8_t> ParseByte(std::string_view text) {
    if (text.size() != 2 || text[1] == 'x' || text[1] == 'X') return std::nullopt;
    const auto value = ParseHexText(text);
    if (!value) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

std::optional<std::vector<std::uint8_t>> ParseBuffer(std::string_view text) {
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
    text = text.substr(1, text.size() - 2);
    std::vector<std::uint8_t> bytes;
    while (!text.empty()) {
        const auto byte = ParseByte(text.substr(0, 2));
        if (!byte || (text.size() > 2 && text[2] != ' ')) return std::nullopt;
        bytes.push_back(*byte);
        // Each byte takes two characters and a following space, except the last: "[0A FF]" gives
        // 0x0A and 0xFF, and "[]" gives no bytes.
        text.remove_prefix(std::min<std::size_t>(3, text.size()));
    }
    return bytes;
}

std::optional<std::uint32_t> ParseNumber(std::string_view text) {
    // Trace numbers need a lowercase 0x and at least one digit, unlike the command line's optional
    // prefix; "0x1F" gives 31.
    if (text.size() < 3 || text.substr(0, 2) != "0x") return std::nullopt;
    const auto value = ParseHexText(text);
    if (!value || *value > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::optional<TraceArgument> ParseArgument(char kind, std::string_view text) {
    TraceArgument argument;
    if (kind == 'B' || kind == 'I') {
        auto bytes = ParseBuffer(text);
        if (!bytes) return std::nullopt;
        argument.bytes = std::move(*bytes);
        return argument;
    }
    // Only an out value may be "?", the trace's mark for a value the library did not store.
    if (kind == 'O' && text == "?") {
        argument.known = false;
        return argument;
    }
    const auto number = ParseNumber(text);
    if (!number) return std::nullopt;
    argument.number = *number;
    return argument;
}

std::optional<std::int64_t> ParseResult(std::string_view text, bool wide) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative && !wide) return std::nullopt;
    if (negative) text.remove_prefix(1);
    // At most ten digits keep stoull far from overflow; the range check then allows -2147483648 to
    // 2147483647 for a wide result and 0 to 255 otherwise, where a minus sign is rejected up
    // front.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos || text.size() > 10)
        return std::nullopt;
    const std::int64_t value = (negative ? -1 : 1) * static_cast<std::int64_t>(std::stoull(std::string(text)));
    if (wide ? value < INT32_MIN || value > INT32_MAX : value > 0xFF) return std::nullopt;
    return value;
}

// The count a transfer's buffer shows: its count argument, none when that is
// 0 or less as a signed value.
std::size_t TransferCount(const TraceCall& call) {
    // The count is read as signed, so 0xFFFFFFFF is -1 and shows no bytes.
    const auto count = static_cast<std::int32_t>(call.arguments[1].number);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

bool Succeeded(const TraceCall& call) {
    // Only WriteFlash passes its count argument to the rule; the other functions pass 0.
    const bool counted = call.function == vnx::Function::WriteFlash;
    return vnx::Succeeds(vnx::SuccessOf(call.function).trace, call.result,
                         counted ? static_cast<std::int32_t>(call.arguments[1].number) : 0);
}

// The bytes a buffer shows: an input buffer its count, an output buffer
// what the library wrote when the call succeeded and none otherwise.
bool BufferFits(const TraceCall& call, std::size_t size, bool input) {
    if (input) return size == TransferCount(call);
    // A failed call's output buffer must be shown empty, as "[]".
    if (!call.succeeded) return size == 0;
    // GetICType shows between 1 and kICTypeBytes bytes, ReadASICRegister exactly one, and
    // ReadFlash and ProcReadFromI2C their count.
    switch (call.function) {
        case vnx::Function::GetICType: return size >= 1 && size <= static_cast<std::size_t>(vnx::kICTypeBytes);  // the text and its zero
        case vnx::Function::ReadASICRegister: return size == 1;
        default: return size == TransferCount(call);
    }
}

// Whether the arguments agree with the result: an out value is stored when
// the call succeeded and "?" otherwise.
bool ArgumentsFit(const TraceCall& call, const char* kinds) {
    for (std::size_t i = 0; kinds[i] != '\0'; ++i) {
        const TraceArgument& argument = call.arguments[i];
        if (kinds[i] == 'O' && argument.known != call.succeeded) return false;
        if ((kinds[i] == 'B' || kinds[i] == 'I') && !BufferFits(call, argument.bytes.size(), kinds[i] == 'I'))
            return false;
    }
    return true;
}

std::vector<std::string_view> SplitArguments(std::string_view text) {
    std::vector<std::string_view> parts;
    // No text gives no parts, which matches the empty kinds of functions without arguments;
    // buffers use single spaces, so ", " never splits one.
    if (text.empty()) return parts;
    for (std::size_t comma; (comma = text.find(", ")) != std::string_view::npos;) {
        parts.push_back(text.substr(0, comma));
        text.remove_prefix(comma + 2);
    }
    parts.push_back(text);
    return parts;
}

// The call of one line, or what is wrong with it.
TraceCall ParseCall(std::string_view line, std::string& problem) {
    TraceCall call;
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(") = ");
    const std::string_view name = line.substr(0, open);
    if (open == std::string_view::npos || close == std::string_view::npos || close < open || !IsName(name)) {
        problem = "not a library call of the form NAME(ARG, ...) = RESULT";
        return call;
    }
    const Signature* signature = FindSignature(name);
    if (signature == nullptr) {
        problem = "'" + std::string(name) + "' is not a function of the library";
        return call;
    }
    call.function = signature->function;
    // Arguments lie between the first '(' and the last ") = "; the result starts four characters
    // after close.
    const std::vector<std::string_view> parts = SplitArguments(line.substr(open + 1, close - open - 1));
    const std::string kinds = signature->kinds;
    const auto result = ParseResult(line.substr(close + 4), signature->wideResult);
    // The number of parts must equal the number of kinds, and a bad result fails the line before
    // any argument is parsed.
    bool parsed = parts.size() == kinds.size() && result.has_value();
    for (std::size_t i = 0; parsed && i < parts.size(); ++i) {
        auto argument = ParseArgument(kinds[i], parts[i]);
        parsed = argument.has_value();
        if (parsed) call.arguments.push_back(std::move(*argument));
    }
    if (parsed) {
        call.result = *result;
        // Success needs both the result and the arguments, since WriteFlash's rule reads its
        // count.
        call.succeeded = Succeeded(call);
    }
    // ArgumentsFit runs only when parsing succeeded, because it indexes arguments by kinds and a
    // failed parse leaves fewer.
    if (!parsed || !ArgumentsFit(call, signature->kinds))
        problem = std::string("not a call of ") + vnx::FunctionName(signature->function) + " as the trace writes it";
    return call;
}

}  // namespace

std::vector<TraceCall> ParseTraceRecord(const std::string& name, std::string_view text) {
    std::vector<TraceCall> calls;
    // number counts every line, blank and '#' ones included, so messages match the line numbers of
    // the file.
    for (int number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // A CR before the LF is dropped so records with CRLF line ends parse alike.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        if (line.front() == '#') {
            const auto time = vnx::trace::ParseTimeNote(line);
            // A time note goes to the latest call only if it has none yet; a note before any call,
            // or a second one, is dropped.
            if (time && !calls.empty() && !calls.back().time) calls.back().time = time;
            continue;
        }
        std::string problem;
        TraceCall call = ParseCall(line, problem);
        if (!problem.empty()) throw InputError(name + ":" + std::to_string(number) + ": " + problem);
        call.line = number;
        call.text = std::string(line);
        calls.push_back(std::move(call));
    }
    // A record of only blank and '#' lines is refused.
    if (calls.empty()) throw InputError(name + ": holds no library calls");
    return calls;
}

}  // namespace vnxcam
