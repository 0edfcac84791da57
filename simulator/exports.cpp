// The 19 library functions: each counts the call, runs the bench (unless
// the call is made to fail), applies a forced result, records its trace
// line, and takes the time a call is set to take.
#include <chrono>
#include <cstring>

#include "device/VnxCamLib.h"
#include "simulator/library.h"

using sim::BufferArgument;
using sim::Function;
using sim::HexArgument;

namespace {

// The trace form of an out value: the value stored, or ? after a failure.
std::string OutValue(bool succeeded, std::uint32_t value) { return succeeded ? HexArgument(value) : "?"; }

std::string OutBuffer(bool succeeded, const void* bytes, std::int32_t count) {
    return succeeded ? BufferArgument(bytes, count) : "[]";
}

std::string Signed(std::int32_t value) { return HexArgument(static_cast<std::uint32_t>(value)); }

// One call of a library function, from its start to the end of the time it
// takes: that time is waited for on the high-resolution clock, since a
// sleep is far coarser than a USB microframe.
class Call {
public:
    explicit Call(Function function)
        : m_library(sim::TheLibrary()),
          m_function(function),
          m_start(std::chrono::steady_clock::now()),
          m_fails(m_library.CountCall(function)) {}
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call() {
        const auto end = m_start + m_library.latency;
        while (std::chrono::steady_clock::now() < end) {
        }
    }

    // The bench's part of the call, or 0 when the call fails, and any
    // forced result.
    template <typename Work>
    auto Run(Work work) {
        using Result = decltype(work(m_library.bench));
        return m_library.Finish(m_function, m_fails, m_fails ? Result{0} : work(m_library.bench));
    }

    void Record(const std::vector<std::string>& arguments, long long result) {
        m_library.Record(m_function, arguments, result);
    }

private:
    sim::Library& m_library;
    Function m_function;
    std::chrono::steady_clock::time_point m_start;
    bool m_fails;
};

}  // namespace

extern "C" {

int32_t VNX_CALL VNX_Initialize(void) {
    Call call(Function::Initialize);
    const int32_t result = call.Run([&](sim::Bench& bench) { return bench.Initialize(); });
    call.Record({}, result);
    return result;
}

uint8_t VNX_CALL VNX_UnInitialize(void) {
    Call call(Function::UnInitialize);
    const uint8_t result = call.Run([](sim::Bench& bench) { return bench.UnInitialize(); });
    call.Record({}, result);
    return result;
}

uint8_t VNX_CALL VNX_SetDeviceIdx(uint16_t index) {
    Call call(Function::SetDeviceIdx);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.SetDeviceIdx(index); });
    call.Record({HexArgument(index)}, result);
    return result;
}

uint8_t VNX_CALL VNX_GetICType(char type[8]) {
    Call call(Function::GetICType);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.GetICType(type); });
    // The text and its zero, or all 8 bytes when there is no zero.
    const std::size_t length = strnlen(type, 8);
    const auto shown = static_cast<std::int32_t>(length < 8 ? length + 1 : 8);
    call.Record({OutBuffer(result != 0, type, shown)}, result);
    return result;
}

uint8_t VNX_CALL VNX_GetBcdDevice(uint16_t* bcdDevice) {
    Call call(Function::GetBcdDevice);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.GetBcdDevice(bcdDevice); });
    call.Record({OutValue(result != 0, *bcdDevice)}, result);
    return result;
}

uint8_t VNX_CALL VNX_GetPIDVID(uint16_t* vid, uint16_t* pid) {
    Call call(Function::GetPIDVID);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.GetPIDVID(vid, pid); });
    call.Record({OutValue(result != 0, *vid), OutValue(result != 0, *pid)}, result);
    return result;
}

int32_t VNX_CALL VNX_GetFlashSize(void) {
    Call call(Function::GetFlashSize);
    const int32_t result = call.Run([&](sim::Bench& bench) { return bench.GetFlashSize(); });
    call.Record({}, result);
    return result;
}

uint8_t VNX_CALL VNX_SetFlashSize(int32_t size) {
    Call call(Function::SetFlashSize);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.SetFlashSize(size); });
    call.Record({Signed(size)}, result);
    return result;
}

uint8_t VNX_CALL VNX_SetWriteProtect(uint8_t protect) {
    Call call(Function::SetWriteProtect);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.SetWriteProtect(protect); });
    call.Record({HexArgument(protect)}, result);
    return result;
}

int32_t VNX_CALL VNX_ReadFlash(uint32_t address, int32_t count, uint8_t* buffer) {
    Call call(Function::ReadFlash);
    const int32_t result = call.Run([&](sim::Bench& bench) { return bench.ReadFlash(address, count, buffer); });
    call.Record({HexArgument(address), Signed(count), OutBuffer(result != 0, buffer, count)}, result);
    return result;
}

int32_t VNX_CALL VNX_WriteFlash(uint32_t address, int32_t count, const uint8_t* data) {
    Call call(Function::WriteFlash);
    const int32_t result = call.Run([&](sim::Bench& bench) { return bench.WriteFlash(address, count, data); });
    call.Record({HexArgument(address), Signed(count), BufferArgument(data, count)}, result);
    return result;
}

uint8_t VNX_CALL VNX_EraseAll(void) {
    Call call(Function::EraseAll);
    const uint8_t result = call.Run([](sim::Bench& bench) { return bench.EraseAll(); });
    call.Record({}, result);
    return result;
}

uint8_t VNX_CALL VNX_ReadASICRegister(uint32_t address, uint8_t* value) {
    Call call(Function::ReadASICRegister);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.ReadASICRegister(address, value); });
    call.Record({HexArgument(address), OutBuffer(result != 0, value, 1)}, result);
    return result;
}

uint8_t VNX_CALL VNX_WriteASICRegister(uint32_t address, uint8_t value) {
    Call call(Function::WriteASICRegister);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.WriteASICRegister(address, value); });
    call.Record({HexArgument(address), HexArgument(value)}, result);
    return result;
}

uint8_t VNX_CALL VNX_ReadSensorRegister(uint32_t address, uint32_t* value, int32_t width) {
    Call call(Function::ReadSensorRegister);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.ReadSensorRegister(address, value, width); });
    call.Record({HexArgument(address), OutValue(result != 0, *value), Signed(width)}, result);
    return result;
}

uint8_t VNX_CALL VNX_WriteSensorRegister(uint32_t address, uint16_t value, int32_t width) {
    Call call(Function::WriteSensorRegister);
    const uint8_t result =
        call.Run([&](sim::Bench& bench) { return bench.WriteSensorRegister(address, value, width); });
    call.Record({HexArgument(address), HexArgument(value), Signed(width)}, result);
    return result;
}

uint8_t VNX_CALL VNX_ProcConfigureI2C(uint16_t slave, uint16_t param) {
    Call call(Function::ProcConfigureI2C);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.ConfigureI2C(slave, param); });
    call.Record({HexArgument(slave), HexArgument(param)}, result);
    return result;
}

uint8_t VNX_CALL VNX_ProcReadFromI2C(uint32_t reg, int32_t count, uint8_t* buffer) {
    Call call(Function::ProcReadFromI2C);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.ReadFromI2C(reg, count, buffer); });
    call.Record({HexArgument(reg), Signed(count), OutBuffer(result != 0, buffer, count)}, result);
    return result;
}

uint8_t VNX_CALL VNX_ProcWriteToI2C(uint32_t reg, int32_t count, const uint8_t* data) {
    Call call(Function::ProcWriteToI2C);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.WriteToI2C(reg, count, data); });
    call.Record({HexArgument(reg), Signed(count), BufferArgument(data, count)}, result);
    return result;
}

}  // extern "C"
