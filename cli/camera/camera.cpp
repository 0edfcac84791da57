/*
 * Wraps each camera controller library entry point, routing every call through Call. Call reports
 * the call's first numbers to the watch, runs the entry under vnx::Guarded and turns a caught
 * crash into Break. Out parameters never point at the caller's memory: the library writes into
 * storage followed by a guard pattern, with fill bytes up to the capacity. Those bytes are checked
 * after the call, and any change also calls Break. Break keeps the first failure in g_broken,
 * where Broken reports it, and throws Interrupted; later failures only make the wrapper fail.
 * Results then go through Judged, which queues odd ones for TakeOddResults.
 */
#include "cli/camera/camera.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#include "cli/camera/call_watch.h"
#include "cli/output/interrupted.h"
#include "device/binding.h"
#include "device/guarded_call.h"
#include "device/results.h"
#include "device/trace_line.h"
#include "os/memory.h"

namespace vnxcam::camera {
namespace {

// Passed as the last argument of both sensor register calls, so reads and writes use the same
// width.
constexpr std::int32_t kSensorWidth = 1;
// Checked after every call: bytes beyond what the library may write.
constexpr std::size_t kGuardBytes = 16;
// Copied right after the bytes the library was asked for; any byte that differs after the call
// means the library wrote past them.
constexpr std::uint8_t kGuardPattern[kGuardBytes] = {0xD1, 0x5E, 0xA5, 0x3C, 0x96, 0x0F, 0x7B, 0xE2,
                                                     0x48, 0xB3, 0x1D, 0xC7, 0x6A, 0x85, 0xF0, 0x29};

std::vector<std::string> g_oddResults;
// Holds the text of the first break only; it is set once and never cleared.
std::optional<std::string> g_broken;
// Used in crash text; Use replaces it.
std::string g_libraryName = "VnxCamLib.dll";

#ifdef _WIN32
vnx::Entries g_entries;
#else
// The simulator built in.
#define VNX_BUILT_IN(name, bytes) ::VNX_##name,
vnx::Entries g_entries = {VNX_FUNCTIONS(VNX_BUILT_IN)};
#undef VNX_BUILT_IN
#endif

// The first time the library breaks, the command stops (as if
// interrupted); a later call that breaks too only fails, so that the
// protection can be switched on again and the library shut down.
void Break(const std::string& what) {
    // A second break returns here without throwing, so Call goes on to return 0 and the other
    // callers simply carry on.
    if (g_broken) return;
    g_broken = what;
    // The throw leaves the wrapper before it returns. In IcType, for example, the type is then
    // never assigned.
    throw Interrupted{};
}

template <typename... A>
std::string ArgumentsText(A... arguments) {
    // Pointer arguments are skipped. ReadFlash(0x100, 512, buffer) gives the hex text of 0x100 and
    // 512 in parentheses, with the buffer left out.
    std::string text;
    [[maybe_unused]] const auto add = [&](auto argument) {
        if constexpr (!std::is_pointer_v<decltype(argument)>)
            text += (text.empty() ? "" : ", ") + vnx::trace::HexArgument(static_cast<std::uint32_t>(argument));
    };
    (add(arguments), ...);
    return "(" + text + ")";
}

// The first two numbers of a call, for the watch.
template <typename... A>
void Watched(Function function, A... arguments) {
    // Only the first two non-pointer arguments are kept. WriteSensor(address, value, width)
    // reports address and value with count 2, and Initialize reports count 0.
    std::uint32_t numbers[2] = {};
    int count = 0;
    const auto add = [&](auto argument) {
        if constexpr (!std::is_pointer_v<decltype(argument)>)
            if (count < 2) numbers[count++] = static_cast<std::uint32_t>(argument);
    };
    (add(arguments), ...);
    watch::Begin(function, numbers[0], numbers[1], count);
}

// The call behind the guard of a crash, watched.
template <class R, class... P, class... A>
R Call(Function function, R(VNX_CALL* entry)(P...), A... arguments) {
    R result{};
    Watched(function, arguments...);
    const auto crash = vnx::Guarded(result, entry, arguments...);
    // Ends the watch before the crash check, because Break below may throw and the watch must not
    // keep timing a call that has returned.
    watch::End();
    if (crash) {
        char code[16];
        // Eight zero-padded hex digits plus the terminator fit in 16 chars.
        std::snprintf(code, sizeof code, "%08x", static_cast<unsigned>(*crash));
        const std::string name = vnx::ExceptionName(*crash);
        Break(g_libraryName + " crashed in " + vnx::FunctionName(function) + ArgumentsText(arguments...) + ": " +
              (name.empty() ? "exception" : name) + " (" + code + ")");
        // Reached only when an earlier break already stopped the command.
        return R{0};
    }
    return result;
}

// Fills the rest of a buffer shorter than its capacity, behind the guard.
constexpr std::uint8_t kRestByte = 0x5A;

// A buffer the library writes count bytes into, at most capacity: the
// guard follows the count asked, and the rest up to the capacity is
// filled too.
class OutBytes {
public:
    // count must not exceed capacity, or capacity - count wraps; callers clamp with Count. Storage
    // must hold capacity + kGuardBytes and is laid out as [count bytes][guard][rest fill], so a
    // library that writes anywhere past count changes a checked byte.
    OutBytes(std::uint8_t* storage, std::size_t capacity, std::size_t count)
        : m_storage(storage), m_count(count), m_rest(capacity - count) {
        std::memcpy(m_storage + m_count, kGuardPattern, kGuardBytes);
        if (m_rest != 0) std::memset(m_storage + m_count + kGuardBytes, kRestByte, m_rest);
    }
    std::uint8_t* data() const { return m_storage; }
    // Whether the library wrote past the count; it is then broken.
    template <typename Text>
    void Check(Function function, Text buffer) const {
        // Compares the guard first, then each rest byte, stopping at the first mismatch. The
        // buffer text is built only when a break is reported.
        bool kept = std::memcmp(m_storage + m_count, kGuardPattern, kGuardBytes) == 0;
        const std::uint8_t* rest = m_storage + m_count + kGuardBytes;
        for (std::size_t i = 0; kept && i < m_rest; ++i) kept = rest[i] == kRestByte;
        if (!kept) Break(std::string(vnx::FunctionName(function)) + " wrote past its " + buffer());
    }

private:
    std::uint8_t* m_storage;
    std::size_t m_count, m_rest;
};

template <std::size_t Capacity>
struct GuardedStorage {
    // The 8-byte alignment lets OutValue read the bytes as a 16- or 32-bit value.
    alignas(8) std::uint8_t bytes[Capacity + kGuardBytes];
};

std::string Bytes(std::size_t count) { return std::to_string(count) + "-byte buffer"; }

// An out value of 16 or 32 bits, read after the call from behind its guard.
template <typename Value>
class OutValue {
public:
    // Capacity equals the value's size, so there are no rest bytes and the guard follows the value
    // directly.
    OutValue() : m_bytes(m_storage.bytes, sizeof(Value), sizeof(Value)) {}
    Value* data() { return reinterpret_cast<Value*>(m_storage.bytes); }
    Value Get(Function function) const {
        // Checked before the value is read. Release, Ids and ReadSensor call Get even after a
        // failed call, so an overwrite is caught either way.
        m_bytes.Check(function, [] { return std::to_string(sizeof(Value) * 8) + "-bit out value"; });
        Value value;
        std::memcpy(&value, m_storage.bytes, sizeof value);
        return value;
    }

private:
    GuardedStorage<sizeof(Value)> m_storage;
    OutBytes m_bytes;
};

// The flash read buffer ends where a page without access begins: a library
// that writes far past it crashes at once, contained, instead of
// overwriting what lies after it.
std::uint8_t* FlashBuffer() {
    // Created on first use and then shared by every ReadFlash. If the no-access page cannot be
    // had, a static guarded buffer of the same size is used without that page.
    static std::uint8_t* buffer = [] {
        constexpr std::size_t size = static_cast<std::size_t>(vnx::kFlashCallBytes) + kGuardBytes;
        std::uint8_t* page = os::AllocateBeforeNoAccessPage(size);
        static GuardedStorage<vnx::kFlashCallBytes> fallback;
        return page != nullptr ? page : fallback.bytes;
    }();
    return buffer;
}

void NoteResult(Function function, std::int64_t result, std::optional<std::int32_t> count) {
    g_oddResults.push_back(std::string(vnx::FunctionName(function)) + " returned " + std::to_string(result) +
                           (count ? " for " + std::to_string(*count) + (*count == 1 ? " byte" : " bytes") : ""));
}

// The result judged by vnxcam's rule; an odd one is noted. count: the bytes
// asked for, where the result is a count.
bool Judged(Function function, std::int64_t result, std::optional<std::int32_t> count = std::nullopt) {
    const vnx::Rule rule = vnx::SuccessOf(function).vnxcam;
    if (vnx::Odd(rule, result, count.value_or(0))) NoteResult(function, result, count);
    return vnx::Succeeds(rule, result, count.value_or(0));
}

// Clamps the count into [0, most]: -5 gives 0, and anything above most gives most. The library
// itself still receives the unclamped count.
std::size_t Count(std::int32_t count, std::int32_t most) {
    return static_cast<std::size_t>(std::clamp(count, 0, most));
}

}  // namespace

// Also names the library in crash messages.
void Use(const vnx::Entries& entries, const std::string& libraryName) {
    g_entries = entries;
    g_libraryName = libraryName;
}

std::optional<std::string> Broken() { return g_broken; }

std::vector<std::string> TakeOddResults() { return std::exchange(g_oddResults, {}); }

std::string Joined(const std::vector<std::string>& results) {
    std::string text;
    for (const std::string& result : results) text += (text.empty() ? "" : "; ") + result;
    return text;
}

bool Initialize() { return Judged(Function::Initialize, Call(Function::Initialize, g_entries.Initialize)); }

bool UnInitialize() { return Judged(Function::UnInitialize, Call(Function::UnInitialize, g_entries.UnInitialize)); }

bool SelectDevice(std::uint16_t index) {
    return Judged(Function::SetDeviceIdx, Call(Function::SetDeviceIdx, g_entries.SetDeviceIdx, index));
}

// The text up to its zero; a library that leaves no zero in the 8 bytes
// is broken.
bool IcType(std::string& type) {
    GuardedStorage<vnx::kICTypeBytes> storage;
    // Capacity equals count, so the guard sits right after the type bytes.
    const OutBytes buffer(storage.bytes, vnx::kICTypeBytes, vnx::kICTypeBytes);
    auto* text = reinterpret_cast<char*>(buffer.data());
    const bool ok = Judged(Function::GetICType, Call(Function::GetICType, g_entries.GetICType, text));
    // Checked before ok is tested, so an overwrite breaks even a failed call.
    buffer.Check(Function::GetICType, [] { return Bytes(vnx::kICTypeBytes); });
    if (!ok) return false;
    const std::size_t length = strnlen(text, vnx::kICTypeBytes);
    // A first break throws here; a later one falls through and keeps all the bytes as the text.
    if (length == vnx::kICTypeBytes)
        Break(std::string(vnx::FunctionName(Function::GetICType)) + " left no zero in its " +
              Bytes(vnx::kICTypeBytes));
    type.assign(text, length);
    return true;
}

bool Release(std::uint16_t& release) {
    OutValue<std::uint16_t> value;
    const bool ok = Judged(Function::GetBcdDevice, Call(Function::GetBcdDevice, g_entries.GetBcdDevice, value.data()));
    const std::uint16_t got = value.Get(Function::GetBcdDevice);
    // The caller's value changes only on success.
    if (ok) release = got;
    return ok;
}

bool Ids(std::uint16_t& vendorId, std::uint16_t& productId) {
    OutValue<std::uint16_t> vendor, product;
    const bool ok =
        Judged(Function::GetPIDVID, Call(Function::GetPIDVID, g_entries.GetPIDVID, vendor.data(), product.data()));
    const std::uint16_t vid = vendor.Get(Function::GetPIDVID), pid = product.Get(Function::GetPIDVID);
    if (ok) {
        vendorId = vid;
        productId = pid;
    }
    return ok;
}

// Not judged: the raw result goes to the caller and nothing is noted.
std::int32_t FlashSize() { return Call(Function::GetFlashSize, g_entries.GetFlashSize); }

bool SetFlashSize(std::int32_t size) {
    return Judged(Function::SetFlashSize, Call(Function::SetFlashSize, g_entries.SetFlashSize, size));
}

bool SetWriteProtect(bool on) {
    return Judged(Function::SetWriteProtect,
                  Call(Function::SetWriteProtect, g_entries.SetWriteProtect, static_cast<std::uint8_t>(on ? 1 : 0)));
}

// Any result but 0 is a read of count bytes; one that is not the count is
// named all the same.
bool ReadFlash(std::uint32_t address, std::int32_t count, std::uint8_t* buffer) {
    const std::size_t asked = Count(count, vnx::kFlashCallBytes);
    // The guard follows the clamped count, so a library writing more than it was asked trips the
    // guard. A write far past the buffer hits the no-access page and crashes inside Guarded.
    const OutBytes out(FlashBuffer(), vnx::kFlashCallBytes, asked);
    const std::int32_t result = Call(Function::ReadFlash, g_entries.ReadFlash, address, count, out.data());
    out.Check(Function::ReadFlash, [asked] { return Bytes(asked); });
    // Noted whatever the rule says. For example, count 512 with result 256 gives "returned 256 for
    // 512 bytes".
    if (result != 0 && result != count) NoteResult(Function::ReadFlash, result, count);
    if (!Judged(Function::ReadFlash, result, count)) return false;
    // Copies only the clamped count, and only after success; the caller's buffer must hold that
    // many bytes.
    std::memcpy(buffer, out.data(), asked);
    return true;
}

bool WriteFlash(std::uint32_t address, std::int32_t count, const std::uint8_t* data) {
    // The data goes straight to the library: only buffers the library writes into are guarded.
    return Judged(Function::WriteFlash, Call(Function::WriteFlash, g_entries.WriteFlash, address, count, data), count);
}

bool EraseFlash() { return Judged(Function::EraseAll, Call(Function::EraseAll, g_entries.EraseAll)); }

bool ReadAsic(std::uint32_t address, std::uint8_t& value) {
    GuardedStorage<1> storage;
    // A one-byte buffer with its guard directly after it.
    const OutBytes out(storage.bytes, 1, 1);
    const bool ok = Judged(Function::ReadASICRegister,
                           Call(Function::ReadASICRegister, g_entries.ReadASICRegister, address, out.data()));
    out.Check(Function::ReadASICRegister, [] { return Bytes(1); });
    if (ok) value = out.data()[0];
    return ok;
}

bool WriteAsic(std::uint32_t address, std::uint8_t value) {
    return Judged(Function::WriteASICRegister,
                  Call(Function::WriteASICRegister, g_entries.WriteASICRegister, address, value));
}

bool ReadSensor(std::uint32_t address, std::uint8_t& value) {
    OutValue<std::uint32_t> wide;
    const bool ok = Judged(Function::ReadSensorRegister, Call(Function::ReadSensorRegister,
                                                              g_entries.ReadSensorRegister, address, wide.data(),
                                                              kSensorWidth));
    const std::uint32_t got = wide.Get(Function::ReadSensorRegister);
    // Only the low byte of the 32-bit read is kept: 0x1234 gives 0x34.
    if (ok) value = static_cast<std::uint8_t>(got & 0xFF);
    return ok;
}

bool WriteSensor(std::uint32_t address, std::uint8_t value) {
    return Judged(Function::WriteSensorRegister, Call(Function::WriteSensorRegister, g_entries.WriteSensorRegister,
                                                      address, static_cast<std::uint16_t>(value), kSensorWidth));
}

bool ConfigureI2C(std::uint16_t slave, std::uint16_t param) {
    return Judged(Function::ProcConfigureI2C,
                  Call(Function::ProcConfigureI2C, g_entries.ProcConfigureI2C, slave, param));
}

bool ReadI2C(std::uint32_t reg, std::int32_t count, std::uint8_t* buffer) {
    // Like ReadFlash, but with stack storage and a result judged without a count.
    const std::size_t asked = Count(count, vnx::kI2CCallBytes);
    GuardedStorage<vnx::kI2CCallBytes> storage;
    const OutBytes out(storage.bytes, vnx::kI2CCallBytes, asked);
    const bool ok = Judged(Function::ProcReadFromI2C,
                           Call(Function::ProcReadFromI2C, g_entries.ProcReadFromI2C, reg, count, out.data()));
    out.Check(Function::ProcReadFromI2C, [asked] { return Bytes(asked); });
    // Copies the clamped count only on success.
    if (ok) std::memcpy(buffer, out.data(), asked);
    return ok;
}

bool WriteI2C(std::uint32_t reg, std::int32_t count, const std::uint8_t* data) {
    return Judged(Function::ProcWriteToI2C, Call(Function::ProcWriteToI2C, g_entries.ProcWriteToI2C, reg, count, data));
}

}  // namespace vnxcam::camera
