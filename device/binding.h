// The 19 functions of a loaded library, each found by its plain name or,
// in a 32-bit library of __stdcall functions built without a .def file, by
// a decorated one: VNX_ReadFlash@12 (MinGW) or _VNX_ReadFlash@12 (the
// other common toolchains).
#pragma once

#include <array>
#include <functional>
#include <string>

#include "device/VnxCamLib.h"
#include "device/functions.h"

namespace vnx {

// The library's functions, of the convention this build calls (vnx::Call
// copes with the other one on 32-bit x86).
struct Entries {
#define VNX_ENTRY(name, bytes) decltype(&::VNX_##name) name = nullptr;
    VNX_FUNCTIONS(VNX_ENTRY)
#undef VNX_ENTRY
};

enum class Found { Missing, Plain, Decorated, Underscored };

struct Binding {
    Entries entries;
    std::array<Found, kFunctionCount> found{};

    std::size_t CountFound(Found how) const;
    // "VNX_EraseAll, VNX_ReadFlash", empty when none is missing.
    std::string MissingNames() const;
    // "19 by their plain names", "17 by plain and 2 by decorated names".
    std::string FoundText() const;
};

// The name a function is exported under, found as how.
std::string ExportName(Function function, Found how);

// Looks up each function: its plain name, then where decorated names may
// be, the two decorated ones. find gives a name's address or null.
using Finder = std::function<void (*(const char* name))()>;
Binding Bind(const Finder& find, bool decorated);

}  // namespace vnx
