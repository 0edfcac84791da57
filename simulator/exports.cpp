// The 19 library functions: each counts the call, runs the bench (unless
// the call is made to fail), applies a forced result, records its trace
// line, and takes the time a call is set to take.
#include <chrono>

#include "device/VnxCamLib.h"
#include "device/trace_line.h"
#include "simulator/library.h"

using sim::Function;
namespace trace = vnx::trace;

namespace {

// One call of a library function, from its start to the end of the time it
// takes (Library::WaitOut).
class Call {
public:
    // The members are set in the order they are declared. The start time is taken before
    // CountCall, and CountCall's answer, kept as m_fails, decides once for the whole call whether
    // the bench's part runs.
    explicit Call(Function function)
        : m_library(sim::TheLibrary()),
          m_function(function),
          m_start(std::chrono::steady_clock::now()),
          m_fails(m_library.CountCall(function)) {}
    // The destructor does the wait, so a copy would wait out the call a second time.
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    // This runs after the result has been copied for return and after Record, on every path out of
    // the function. The wait is measured from m_start, so it covers the bench's work and the trace
    // line.
    ~Call() { m_library.WaitOut(m_start); }

    // The bench's part of the call, or 0 when the call fails, and any
    // forced result.
    template <typename Work>
    auto Run(Work work) {
        using Result = decltype(work(m_library.bench));
        // A failing call never runs the work, so the bench is left untouched and no output
        // argument is written. The result is a zero of the work's own type, uint8_t or int32_t.
        // Finish may then replace it with a forced result.
        return m_library.Finish(m_function, m_fails, m_fails ? Result{0} : work(m_library.bench));
    }

    // The trace line is made only when it is kept: made for every call, its
    // text (two digits a byte of a flash block) costs more than the call.
    template <typename Line>
    void Record(Line line) {
        // Record is still called with an empty line when lines are not kept, so the library sees
        // every call and its start time.
        m_library.Record(m_library.KeepsLines() ? line() : std::string(), m_start);
    }

private:
    sim::Library& m_library;
    Function m_function;
    std::chrono::steady_clock::time_point m_start;
    // This is fixed at construction, so a single call cannot both fail and run the bench.
    bool m_fails;
};

}  // namespace

extern "C" {

// Every export follows the same order. Construct the Call first, so counting and timing start at
// entry. Run before Record, because the trace reads the result and the output buffers the bench
// has filled. Return last, so the Call's destructor waits after the value is ready.
int32_t VNX_CALL VNX_Initialize(void) {
    Call call(Function::Initialize);
    const int32_t result = call.Run([&](sim::Bench& bench) { return bench.Initialize(); });
    call.Record([&] { return trace::Initialize(result); });
    return result;
}

uint8_t VNX_CALL VNX_UnInitialize(void) {
    Call call(Function::UnInitialize);
    // There are no arguments, so this lambda captures nothing.
    const uint8_t result = call.Run([](sim::Bench& bench) { return bench.UnInitialize(); });
    call.Record([&] { return trace::UnInitialize(result); });
    return result;
}

uint8_t VNX_CALL VNX_SetDeviceIdx(uint16_t index) {
    Call call(Function::SetDeviceIdx);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.SetDeviceIdx(index); });
    call.Record([&] { return trace::SetDeviceIdx(index, result); });
    return result;
}

uint8_t VNX_CALL VNX_GetICType(char type[8]) {
    Call call(Function::GetICType);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.GetICType(type); });
    // The trace reads type after Run. When the call was made to fail, the trace shows whatever the
    // caller's buffer already held.
    call.Record([&] { return trace::GetICType(type, result); });
    return result;
}

uint8_t VNX_CALL VNX_GetBcdDevice(uint16_t* bcdDevice) {
    Call call(Function::GetBcdDevice);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.GetBcdDevice(bcdDevice); });
    call.Record([&] { return trace::GetBcdDevice(bcdDevice, result); });
    return result;
}

uint8_t VNX_CALL VNX_GetPIDVID(uint16_t* vid, uint16_t* pid) {
    Call call(Function::GetPIDVID);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.GetPIDVID(vid, pid); });
    call.Record([&] { return trace::GetPIDVID(vid, pid, result); });
    return result;
}

int32_t VNX_CALL VNX_GetFlashSize(void) {
    Call call(Function::GetFlashSize);
    const int32_t result = call.Run([&](sim::Bench& bench) { return bench.GetFlashSize(); });
    call.Record([&] { return trace::GetFlashSize(result); });
    return result;
}

uint8_t VNX_CALL VNX_SetFlashSize(int32_t size) {
    Call call(Function::SetFlashSize);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.SetFlashSize(size); });
    call.Record([&] { return trace::SetFlashSize(size, result); });
    return result;
}

uint8_t VNX_CALL VNX_SetWriteProtect(uint8_t protect) {
    Call call(Function::SetWriteProtect);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.SetWriteProtect(protect); });
    call.Record([&] { return trace::SetWriteProtect(protect, result); });
    return result;
}

int32_t VNX_CALL VNX_ReadFlash(uint32_t address, int32_t count, uint8_t* buffer) {
    Call call(Function::ReadFlash);
    const int32_t result = call.Run([&](sim::Bench& bench) { return bench.ReadFlash(address, count, buffer); });
    // The trace line's cost grows with count, because it writes two digits for each byte of the
    // block; it is built only when lines are kept.
    call.Record([&] { return trace::ReadFlash(address, count, buffer, result); });
    return result;
}

int32_t VNX_CALL VNX_WriteFlash(uint32_t address, int32_t count, const uint8_t* data) {
    Call call(Function::WriteFlash);
    const int32_t result = call.Run([&](sim::Bench& bench) { return bench.WriteFlash(address, count, data); });
    call.Record([&] { return trace::WriteFlash(address, count, data, result); });
    return result;
}

uint8_t VNX_CALL VNX_EraseAll(void) {
    Call call(Function::EraseAll);
    const uint8_t result = call.Run([](sim::Bench& bench) { return bench.EraseAll(); });
    call.Record([&] { return trace::EraseAll(result); });
    return result;
}

uint8_t VNX_CALL VNX_ReadASICRegister(uint32_t address, uint8_t* value) {
    Call call(Function::ReadASICRegister);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.ReadASICRegister(address, value); });
    call.Record([&] { return trace::ReadASICRegister(address, value, result); });
    return result;
}

uint8_t VNX_CALL VNX_WriteASICRegister(uint32_t address, uint8_t value) {
    Call call(Function::WriteASICRegister);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.WriteASICRegister(address, value); });
    call.Record([&] { return trace::WriteASICRegister(address, value, result); });
    return result;
}

uint8_t VNX_CALL VNX_ReadSensorRegister(uint32_t address, uint32_t* value, int32_t width) {
    Call call(Function::ReadSensorRegister);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.ReadSensorRegister(address, value, width); });
    call.Record([&] { return trace::ReadSensorRegister(address, value, width, result); });
    return result;
}

uint8_t VNX_CALL VNX_WriteSensorRegister(uint32_t address, uint16_t value, int32_t width) {
    Call call(Function::WriteSensorRegister);
    const uint8_t result =
        call.Run([&](sim::Bench& bench) { return bench.WriteSensorRegister(address, value, width); });
    call.Record([&] { return trace::WriteSensorRegister(address, value, width, result); });
    return result;
}

uint8_t VNX_CALL VNX_ProcConfigureI2C(uint16_t slave, uint16_t param) {
    Call call(Function::ProcConfigureI2C);
    // The export keeps its Proc name in the Function value and the trace, while the bench's method
    // drops the prefix.
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.ConfigureI2C(slave, param); });
    call.Record([&] { return trace::ProcConfigureI2C(slave, param, result); });
    return result;
}

uint8_t VNX_CALL VNX_ProcReadFromI2C(uint32_t reg, int32_t count, uint8_t* buffer) {
    Call call(Function::ProcReadFromI2C);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.ReadFromI2C(reg, count, buffer); });
    call.Record([&] { return trace::ProcReadFromI2C(reg, count, buffer, result); });
    return result;
}

uint8_t VNX_CALL VNX_ProcWriteToI2C(uint32_t reg, int32_t count, const uint8_t* data) {
    Call call(Function::ProcWriteToI2C);
    const uint8_t result = call.Run([&](sim::Bench& bench) { return bench.WriteToI2C(reg, count, data); });
    call.Record([&] { return trace::ProcWriteToI2C(reg, count, data, result); });
    return result;
}

}  // extern "C"
