// The simulator as a library: the camera, the failures and forced results
// asked for, the trace, and the flash image file.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "simulator/camera.h"

namespace sim {

enum class Function {
    Initialize, UnInitialize, SetDeviceIdx, GetICType, GetBcdDevice, GetPIDVID, GetFlashSize,
    SetFlashSize, SetWriteProtect, ReadFlash, WriteFlash, EraseAll, ReadASICRegister,
    WriteASICRegister, ReadSensorRegister, WriteSensorRegister, ProcConfigureI2C,
    ProcReadFromI2C, ProcWriteToI2C,
};
constexpr std::size_t kFunctionCount = 19;

const char* FunctionName(Function function);
std::optional<Function> FindFunction(const std::string& name);

class Library {
public:
    Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library();

    Camera camera;
    std::array<bool, kFunctionCount> failing{};
    std::array<std::optional<std::int64_t>, kFunctionCount> forced{};
    bool keepLog = false;
    std::vector<std::string> log;

    bool Failing(Function function) const { return failing[static_cast<std::size_t>(function)]; }

    // The call's result after any forcing, cut to the result's width.
    template <typename Result>
    Result Finish(Function function, Result result) const {
        const auto& value = forced[static_cast<std::size_t>(function)];
        if (!value || Failing(function)) return result;
        return static_cast<Result>(*value);
    }

    // Records one call: "NAME(ARG, ...) = RESULT", to the trace file and the
    // log, then saves the flash image if the call changed the flash.
    void Record(Function function, const std::vector<std::string>& arguments, long long result);

    // Reads VNXSIM_FAIL, VNXSIM_RESULT, VNXSIM_DEVICES, VNXSIM_TRACE and
    // VNXSIM_FLASH; each bad one is reported once on standard error and
    // otherwise ignored.
    void LoadEnvironment();

private:
    std::FILE* m_trace = nullptr;
    std::string m_flashPath;

    void LoadFlashImage(const std::string& path);
};

// The one library of the process, set up from the environment on first use.
Library& TheLibrary();

// Trace argument forms.
std::string HexArgument(std::uint32_t value);
std::string BufferArgument(const void* bytes, std::int32_t count);

}  // namespace sim
