#include "simulator/library.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "simulator/flash_image.h"

namespace sim {
namespace {

constexpr const char* kNames[kFunctionCount] = {
    "VNX_Initialize",        "VNX_UnInitialize",       "VNX_SetDeviceIdx",     "VNX_GetICType",
    "VNX_GetBcdDevice",      "VNX_GetPIDVID",          "VNX_GetFlashSize",     "VNX_SetFlashSize",
    "VNX_SetWriteProtect",   "VNX_ReadFlash",          "VNX_WriteFlash",       "VNX_EraseAll",
    "VNX_ReadASICRegister",  "VNX_WriteASICRegister",  "VNX_ReadSensorRegister", "VNX_WriteSensorRegister",
    "VNX_ProcConfigureI2C",  "VNX_ProcReadFromI2C",    "VNX_ProcWriteToI2C",
};

void Complain(const char* variable, const std::string& what) {
    std::fprintf(stderr, "VnxCamLib simulator: %s: %s; ignored\n", variable, what.c_str());
}

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::string item = text.substr(start, comma - start);
        const auto first = item.find_first_not_of(" \t");
        const auto last = item.find_last_not_of(" \t");
        items.push_back(first == std::string::npos ? "" : item.substr(first, last - first + 1));
        start = comma + 1;
    }
    return items;
}

// A decimal number with an optional sign, or 0x and hexadecimal digits.
std::optional<std::int64_t> ParseValue(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = hex ? static_cast<long long>(std::strtoull(start + 2, &end, 16)) : std::strtoll(start, &end, 10);
    if (errno != 0 || end == start || *end != '\0' || (hex && (start[2] == '-' || start[2] == '+'))) return std::nullopt;
    return value;
}

const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

const char* FunctionName(Function function) { return kNames[static_cast<std::size_t>(function)]; }

std::optional<Function> FindFunction(const std::string& name) {
    for (std::size_t i = 0; i < kFunctionCount; ++i)
        if (name == kNames[i]) return static_cast<Function>(i);
    return std::nullopt;
}

Library::~Library() {
    if (m_trace != nullptr) std::fclose(m_trace);
}

void Library::Record(Function function, const std::vector<std::string>& arguments, long long result) {
    std::string line = FunctionName(function);
    line += '(';
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) line += ", ";
        line += arguments[i];
    }
    line += ") = " + std::to_string(result);
    if (m_trace != nullptr) {
        std::fprintf(m_trace, "%s\n", line.c_str());
        std::fflush(m_trace);
    }
    if (keepLog) log.push_back(std::move(line));
    if (camera.flashChanged) {
        camera.flashChanged = false;
        if (!m_flashPath.empty() && !SaveFlashImage(m_flashPath, camera.state.flash))
            std::fprintf(stderr, "VnxCamLib simulator: VNXSIM_FLASH: cannot write %s\n", m_flashPath.c_str());
    }
}

void Library::LoadFlashImage(const std::string& path) {
    switch (ReadFlashImage(path, camera.state.flash)) {
        case ImageRead::Loaded:
        case ImageRead::Missing:
            m_flashPath = path;
            break;
        case ImageRead::Unreadable:
            Complain("VNXSIM_FLASH", "cannot read " + path);
            break;
        case ImageRead::WrongSize:
            Complain("VNXSIM_FLASH", path + " is not a " + std::to_string(kFlashBytes) + "-byte image");
            break;
    }
}

void Library::LoadEnvironment() {
    if (const char* names = Environment("VNXSIM_FAIL")) {
        for (const std::string& name : SplitCommas(names)) {
            if (auto function = FindFunction(name)) {
                failing[static_cast<std::size_t>(*function)] = true;
            } else {
                Complain("VNXSIM_FAIL", "unknown function '" + name + "'");
            }
        }
    }
    if (const char* pairs = Environment("VNXSIM_RESULT")) {
        for (const std::string& pair : SplitCommas(pairs)) {
            const std::size_t equals = pair.find('=');
            const auto function = FindFunction(pair.substr(0, equals));
            const auto value = equals == std::string::npos ? std::nullopt : ParseValue(pair.substr(equals + 1));
            if (function && value) {
                forced[static_cast<std::size_t>(*function)] = *value;
            } else {
                Complain("VNXSIM_RESULT", "malformed pair '" + pair + "'");
            }
        }
    }
    if (const char* devices = Environment("VNXSIM_DEVICES")) {
        const auto count = ParseValue(devices);
        if (count && *count >= 0 && *count <= 0xFFFF) {
            camera.devices = static_cast<int>(*count);
        } else {
            Complain("VNXSIM_DEVICES", std::string("not a device count: '") + devices + "'");
        }
    }
    if (const char* path = Environment("VNXSIM_TRACE")) {
        m_trace = std::fopen(path, "ab");
        if (m_trace == nullptr) Complain("VNXSIM_TRACE", std::string("cannot open ") + path);
    }
    if (const char* path = Environment("VNXSIM_FLASH")) LoadFlashImage(path);
}

Library& TheLibrary() {
    static Library* library = [] {
        auto* created = new Library();
        created->LoadEnvironment();
        return created;
    }();
    return *library;
}

}  // namespace sim
