/*
 * Wraps each camera controller library entry point in a function that calls it through vnx::Call
 * on the table g_entries. Every call except FlashSize then passes its raw result to Judged, which
 * applies the vnxcam rule that SuccessOf gives for that function. Judged also records, as text in
 * g_oddResults, any result that rule calls odd. Callers drain those notes with TakeOddResults and
 * can join them with Joined. Builds other than Windows start with the built-in simulator's
 * functions, while Windows starts with a default-constructed table, so Use must supply entries
 * before the first call there.
 */
#include "cli/camera.h"

#include <cstring>
#include <optional>
#include <utility>

#include "device/binding.h"
#include "device/call.h"
#include "device/results.h"

namespace vnxcam::camera {
namespace {

// Passed as the last argument of both sensor register calls, so reads and writes use the same
// width.
constexpr std::int32_t kSensorWidth = 1;

// Grows with each odd result until TakeOddResults empties it.
std::vector<std::string> g_oddResults;

#ifdef _WIN32
vnx::Entries g_entries;
#else
// The simulator built in.
#define VNX_BUILT_IN(name, bytes) ::VNX_##name,
// Aggregate initialization is positional, so the order in which VNX_FUNCTIONS lists the names must
// match the field order of vnx::Entries.
vnx::Entries g_entries = {VNX_FUNCTIONS(VNX_BUILT_IN)};
#undef VNX_BUILT_IN
#endif

// Builds text such as "<name> returned 256 for 512 bytes". With no count the " for …" part is left
// out, and a count of 1 reads "1 byte".
void NoteResult(Function function, std::int64_t result, std::optional<std::int32_t> count) {
    g_oddResults.push_back(std::string(vnx::FunctionName(function)) + " returned " + std::to_string(result) +
                           (count ? " for " + std::to_string(*count) + (*count == 1 ? " byte" : " bytes") : ""));
}

// The result judged by vnxcam's rule; an odd one is noted. count: the bytes
// asked for, where the result is a count.
bool Judged(Function function, std::int64_t result, std::optional<std::int32_t> count = std::nullopt) {
    const vnx::Rule rule = vnx::SuccessOf(function).vnxcam;
    // Odd and Succeeds are asked separately, so a noted result can still count as a success.
    // Without a count, both are given 0.
    if (vnx::Odd(rule, result, count.value_or(0))) NoteResult(function, result, count);
    return vnx::Succeeds(rule, result, count.value_or(0));
}

}  // namespace

// Replaces the whole table; every wrapper called afterwards uses the new entries.
void Use(const vnx::Entries& entries) { g_entries = entries; }

// Leaves the list empty, so each note is returned only once.
std::vector<std::string> TakeOddResults() { return std::exchange(g_oddResults, {}); }

// Joins with "; " between items: {"a", "b"} gives "a; b", and an empty list gives "".
std::string Joined(const std::vector<std::string>& results) {
    std::string text;
    for (const std::string& result : results) text += (text.empty() ? "" : "; ") + result;
    return text;
}

bool Initialize() { return Judged(Function::Initialize, vnx::Call(g_entries.Initialize)); }

bool UnInitialize() { return Judged(Function::UnInitialize, vnx::Call(g_entries.UnInitialize)); }

bool SelectDevice(std::uint16_t index) { return Judged(Function::SetDeviceIdx, vnx::Call(g_entries.SetDeviceIdx, index)); }

// A library that leaves no zero in the 8 bytes gives all 8 as the text.
bool IcType(std::string& type) {
    // Zero-initialized, so a library that writes a shorter string leaves a terminating zero.
    // strnlen below still stops at sizeof buffer.
    char buffer[vnx::kICTypeBytes] = {};
    if (!Judged(Function::GetICType, vnx::Call(g_entries.GetICType, buffer))) return false;
    type.assign(buffer, strnlen(buffer, sizeof buffer));
    return true;
}

bool Release(std::uint16_t& release) {
    return Judged(Function::GetBcdDevice, vnx::Call(g_entries.GetBcdDevice, &release));
}

bool Ids(std::uint16_t& vendorId, std::uint16_t& productId) {
    return Judged(Function::GetPIDVID, vnx::Call(g_entries.GetPIDVID, &vendorId, &productId));
}

// Not judged: the raw result, including any failure value, goes straight to the caller and nothing
// is noted.
std::int32_t FlashSize() { return vnx::Call(g_entries.GetFlashSize); }

bool SetFlashSize(std::int32_t size) { return Judged(Function::SetFlashSize, vnx::Call(g_entries.SetFlashSize, size)); }

bool SetWriteProtect(bool on) {
    return Judged(Function::SetWriteProtect, vnx::Call(g_entries.SetWriteProtect, on ? 1 : 0));
}

// Any result but 0 is a read of count bytes; one that is not the count is
// named all the same.
bool ReadFlash(std::uint32_t address, std::int32_t count, std::uint8_t* buffer) {
    const std::int32_t result = vnx::Call(g_entries.ReadFlash, address, count, buffer);
    // Noted whatever the rule says, so a partial count shows up even when Judged lets it pass. For
    // example, count 512 with result 256 is noted as "returned 256 for 512 bytes".
    if (result != 0 && result != count) NoteResult(Function::ReadFlash, result, count);
    return Judged(Function::ReadFlash, result, count);
}

bool WriteFlash(std::uint32_t address, std::int32_t count, const std::uint8_t* data) {
    // The count goes to Judged so the rule can compare the result with the bytes asked.
    return Judged(Function::WriteFlash, vnx::Call(g_entries.WriteFlash, address, count, data), count);
}

bool EraseFlash() { return Judged(Function::EraseAll, vnx::Call(g_entries.EraseAll)); }

bool ReadAsic(std::uint32_t address, std::uint8_t& value) {
    return Judged(Function::ReadASICRegister, vnx::Call(g_entries.ReadASICRegister, address, &value));
}

bool WriteAsic(std::uint32_t address, std::uint8_t value) {
    return Judged(Function::WriteASICRegister, vnx::Call(g_entries.WriteASICRegister, address, value));
}

bool ReadSensor(std::uint32_t address, std::uint8_t& value) {
    std::uint32_t wide = 0;
    if (!Judged(Function::ReadSensorRegister, vnx::Call(g_entries.ReadSensorRegister, address, &wide, kSensorWidth)))
        return false;
    // Only the low byte of the 32-bit read is kept: 0x1234 gives 0x34.
    value = static_cast<std::uint8_t>(wide & 0xFF);
    return true;
}

bool WriteSensor(std::uint32_t address, std::uint8_t value) {
    return Judged(Function::WriteSensorRegister, vnx::Call(g_entries.WriteSensorRegister, address, value, kSensorWidth));
}

bool ConfigureI2C(std::uint16_t slave, std::uint16_t param) {
    return Judged(Function::ProcConfigureI2C, vnx::Call(g_entries.ProcConfigureI2C, slave, param));
}

bool ReadI2C(std::uint32_t reg, std::int32_t count, std::uint8_t* buffer) {
    // Judged here gets no count, so the rule sees 0 as the bytes asked.
    return Judged(Function::ProcReadFromI2C, vnx::Call(g_entries.ProcReadFromI2C, reg, count, buffer));
}

bool WriteI2C(std::uint32_t reg, std::int32_t count, const std::uint8_t* data) {
    return Judged(Function::ProcWriteToI2C, vnx::Call(g_entries.ProcWriteToI2C, reg, count, data));
}

}  // namespace vnxcam::camera
