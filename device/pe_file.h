// What a library file's own header says: whether it is a Windows DLL, for
// which processor, and the DLLs it imports. Read from the file's bytes, so
// that a file the system cannot load is still named for what it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vnx {

enum class Machine { Unknown, X86, X64 };

struct PeFile {
    bool windows = false;  // a PE file at all
    bool dll = false;
    Machine machine = Machine::Unknown;
    std::vector<std::string> imports;  // the DLLs named in its import table
};

PeFile ReadPeFile(std::string_view bytes);

// "x86", "x64" or "another processor".
const char* MachineName(Machine machine);

// The machine this program is built for.
constexpr Machine kOwnMachine = sizeof(void*) == 8 ? Machine::X64 : Machine::X86;

}  // namespace vnx
