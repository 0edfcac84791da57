// The recorder: a VnxCamLib that passes every call to the real library and
// appends the call's trace line (device/trace_line.h) to a record.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "device/VnxCamLib.h"
#include "device/call.h"
#include "device/trace_file.h"
#include "device/trace_line.h"
#include "device/binding.h"
#include "device/functions.h"
#include "os/thread.h"

namespace rec {

struct Settings {
    std::string library;  // the real library's path
    std::string record;   // the record's path
    bool times = false;   // each call line followed by its time note (device/trace_line.h)
};

// The folder of the recorder's own file, and the program's, each with the
// separator at its end.
std::string OwnFolder();
std::string ProgramFolder();

// VNXREC_LIBRARY, VNXREC_TRACE and VNXREC_TIMES=1, or by default
// VnxCamLib.real.dll beside the recorder and
// vnxcam-calls-<YYYYMMDD-HHMMSS>-<pid>.txt in the program's folder.
Settings SettingsFromEnvironment();

class Recorder {
public:
    // Opens the record, writes its first line (the real library and the
    // time) and loads the real library. A library that is missing, lacks a
    // function or is this recorder itself is said in a # line and on
    // standard error; every call then fails (0, out values untouched).
    explicit Recorder(const Settings& settings);
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder();

    std::int32_t Initialize();
    std::uint8_t UnInitialize();
    std::uint8_t SetDeviceIdx(std::uint16_t index);
    std::uint8_t GetICType(char* type);
    std::uint8_t GetBcdDevice(std::uint16_t* bcdDevice);
    std::uint8_t GetPIDVID(std::uint16_t* vid, std::uint16_t* pid);
    std::int32_t GetFlashSize();
    std::uint8_t SetFlashSize(std::int32_t size);
    std::uint8_t SetWriteProtect(std::uint8_t protect);
    std::int32_t ReadFlash(std::uint32_t address, std::int32_t count, std::uint8_t* buffer);
    std::int32_t WriteFlash(std::uint32_t address, std::int32_t count, const std::uint8_t* data);
    std::uint8_t EraseAll();
    std::uint8_t ReadASICRegister(std::uint32_t address, std::uint8_t* value);
    std::uint8_t WriteASICRegister(std::uint32_t address, std::uint8_t value);
    std::uint8_t ReadSensorRegister(std::uint32_t address, std::uint32_t* value, std::int32_t width);
    std::uint8_t WriteSensorRegister(std::uint32_t address, std::uint16_t value, std::int32_t width);
    std::uint8_t ProcConfigureI2C(std::uint16_t slave, std::uint16_t param);
    std::uint8_t ProcReadFromI2C(std::uint32_t reg, std::int32_t count, std::uint8_t* buffer);
    std::uint8_t ProcWriteToI2C(std::uint32_t reg, std::int32_t count, const std::uint8_t* data);

private:
    using Clock = std::chrono::steady_clock;
    template <typename Result>
    struct Answer {
        Result result;
        std::optional<vnx::trace::CallTime> time;  // when asked for
    };

    // Why the library cannot be used, or empty when all its functions are
    // there; facts says what it is (its version, how its functions were
    // found, whether it is the simulator).
    std::string Load(const std::string& path, std::string& facts);

    // The real call, timed when asked for; 0 without it when there is no
    // library to call.
    template <typename Result, typename... P, typename... A>
    Answer<Result> Pass(Result(VNX_CALL* entry)(P...), A... arguments) {
        if (!m_ready) return {Result{0}, std::nullopt};
        if (!m_times) return {vnx::Call(entry, arguments...), std::nullopt};
        const auto start = Clock::now();
        const Result result = vnx::Call(entry, arguments...);
        const auto microseconds = [](Clock::duration duration) {
            return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
        };
        return {result, vnx::trace::CallTime{microseconds(Clock::now() - start), microseconds(start - m_opened)}};
    }

    // The line, and its time when asked for, as one whole in the record.
    void Record(const std::string& line, const std::optional<vnx::trace::CallTime>& time);

    // The real call and its line in the record, made by format from the
    // call's arguments and its result.
    template <typename Result, typename... P, typename Format, typename... A>
    Result Forward(Result(VNX_CALL* entry)(P...), Format format, A... arguments) {
        const Answer<Result> answer = Pass(entry, arguments...);
        Record(format(arguments..., answer.result), answer.time);
        return answer.result;
    }

    bool m_times;
    Clock::time_point m_opened = Clock::now();  // the calls' start times count from here
    void* m_library = nullptr;
    vnx::Entries m_entries;
    bool m_ready = false;
    os::Monitor m_lock;
    vnx::TraceFile m_record{"VnxCamLib recorder"};
};

// The recorder of the process, set up from the environment at its first call.
Recorder& TheRecorder();

}  // namespace rec
