// When a call succeeded, by its result: one table for every reader of the
// results. Most functions return a flag, non-zero for success. Where a
// reader judges otherwise, it does so on purpose:
//   console  the buttons: VNX_Initialize and VNX_UnInitialize report 1 and 0
//            only (Unreported: any other value shows nothing);
//            VNX_GetFlashSize is never tested
//   vnxcam   a flash size of 0 or less is no flash to work on
//   trace    whether the library stored its out values (the trace line
//            shows them or "?")
//   script   what vnxcam would have made of a recorded call
#pragma once

#include <array>
#include <cstdint>

#include "device/functions.h"

namespace vnx {

enum class Rule {
    NonZero,     // any result but 0
    One,         // exactly 1
    Unreported,  // 1 success, 0 failure, any other value neither
    Count,       // equal to the count asked for
    Positive,    // above 0
    Always,      // never tested
};

struct Judges {
    Rule console;
    Rule vnxcam;
    Rule trace;
    Rule script;
};

inline constexpr Judges kFlag = {Rule::NonZero, Rule::NonZero, Rule::NonZero, Rule::NonZero};

inline constexpr std::array<Judges, kFunctionCount> kSuccess = {{
    {Rule::Unreported, Rule::One, Rule::One, Rule::One},           // Initialize
    {Rule::Unreported, Rule::One, Rule::One, Rule::One},           // UnInitialize
    kFlag,                                                         // SetDeviceIdx
    kFlag,                                                         // GetICType
    kFlag,                                                         // GetBcdDevice
    kFlag,                                                         // GetPIDVID
    {Rule::Always, Rule::Positive, Rule::Always, Rule::Positive},  // GetFlashSize
    kFlag,                                                         // SetFlashSize
    kFlag,                                                         // SetWriteProtect
    kFlag,                                                         // ReadFlash
    {Rule::Count, Rule::Count, Rule::Count, Rule::Count},          // WriteFlash
    kFlag,                                                         // EraseAll
    kFlag,                                                         // ReadASICRegister
    kFlag,                                                         // WriteASICRegister
    kFlag,                                                         // ReadSensorRegister
    kFlag,                                                         // WriteSensorRegister
    kFlag,                                                         // ProcConfigureI2C
    kFlag,                                                         // ProcReadFromI2C
    kFlag,                                                         // ProcWriteToI2C
}};

constexpr bool Succeeds(Rule rule, std::int64_t result, std::int64_t count = 0) {
    switch (rule) {
        case Rule::NonZero: return result != 0;
        case Rule::One:
        case Rule::Unreported: return result == 1;
        case Rule::Count: return result == count;
        case Rule::Positive: return result > 0;
        case Rule::Always: return true;
    }
    return false;
}

// Whether the result is reported at all: under Unreported only a success
// or a plain failure (0) is.
constexpr bool Reported(Rule rule, std::int64_t result) {
    return rule != Rule::Unreported || result == 0 || result == 1;
}

// A failure with another value than a plain failure's 0 (a count short of
// the one asked, a flag of 2): named where it is reported.
constexpr bool Odd(Rule rule, std::int64_t result, std::int64_t count = 0) {
    return !Succeeds(rule, result, count) && result != 0;
}

constexpr const Judges& SuccessOf(Function function) { return kSuccess[static_cast<std::size_t>(function)]; }

}  // namespace vnx
