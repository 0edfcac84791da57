/*
 * Builds the recorder that stands in for the camera library. SettingsFromEnvironment picks the
 * real library, the record file and the timing switch. The constructor opens the record, loads the
 * library and writes a header line. Each library function goes through Forward with its entry from
 * the loaded library and its trace description. TheRecorder makes the one instance on first use.
 * When loading fails, the reason goes to the record, to stderr and, without a console, to a
 * message box, and m_ready stays false. Record writes each line under the lock.
 */
#include "recorder/recorder.h"

#include <cstdio>
#include <ctime>

#include "device/library_file.h"
#include "device/trace_line.h"
#include "os/environment.h"
#include "os/message_box.h"
#include "os/module.h"
#include "os/paths.h"
#include "os/process.h"

namespace rec {
namespace {

// A path counts as absolute when it starts with a slash or backslash, or has the form "C:\x".
// "C:x" counts as relative.
bool IsAbsolute(const std::string& path) {
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
           (path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'));
}

// The folder that holds file, with the separator at its end.
std::string FolderBeside(const std::string& file) {
    // Removes from the end as many characters as the name part that SplitFolder gives.
    return file.substr(0, file.size() - os::SplitFolder(file).second.size());
}

std::string LocalTime(const char* format) {
    const std::time_t now = std::time(nullptr);
    // 32 bytes hold both formats used here; if localtime fails, the zeroed buffer gives "".
    char text[32] = {};
    if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, format, local);
    return text;
}

}  // namespace

std::string OwnFolder() { return FolderBeside(os::OwnModuleFile()); }

std::string ProgramFolder() { return FolderBeside(os::ProgramFile()); }

Settings SettingsFromEnvironment() {
    Settings settings;
    // A relative path is the recorder's own folder's, never the current one.
    const std::string named = os::EnvironmentVariable("VNXREC_LIBRARY").value_or("VnxCamLib.real.dll");
    // Example: when VNXREC_LIBRARY is unset, the library is OwnFolder() + "VnxCamLib.real.dll".
    settings.library = IsAbsolute(named) ? named : OwnFolder() + named;
    const auto record = os::EnvironmentVariable("VNXREC_TRACE");
    // Without VNXREC_TRACE, the record goes beside the program, named with the local time and the
    // process id (for example "...-1234.txt"), so two processes or runs get separate files.
    settings.record = record ? *record
                             : ProgramFolder() + "vnxcam-calls-" + LocalTime("%Y%m%d-%H%M%S") + "-" +
                                   std::to_string(os::ProcessId()) + ".txt";
    // Only the exact text "1" turns timing on; an unset variable, "0" or "yes" leave it off.
    settings.times = os::EnvironmentVariable("VNXREC_TIMES") == "1";
    return settings;
}

Recorder::Recorder(const Settings& settings) : m_times(settings.times) {
    // A record that cannot be opened does not stop construction; the library is still loaded.
    if (!m_record.Open(settings.record))
        std::fprintf(stderr, "VnxCamLib recorder: cannot open the record %s; nothing is recorded\n",
                     settings.record.c_str());
    std::string facts;
    const std::string unusable = Load(settings.library, facts);
    // facts stays empty when loading stopped before the file was opened.
    m_record.Write("# VnxCamLib recorder: the calls to " + settings.library + " from " +
                   LocalTime("%Y-%m-%d %H:%M:%S") + facts);
    // An empty result from Load means the library was loaded and m_ready is set.
    if (unusable.empty()) return;
    const std::string line = unusable + "; every call fails";
    m_record.Write("# VnxCamLib recorder: " + line);
    std::fprintf(stderr, "VnxCamLib recorder: %s\n", line.c_str());
    // Behind a program with no console the line above shows nowhere.
    if (os::EnvironmentVariable("VNXREC_QUIET") != "1") os::TellWithoutConsole("VnxCamLib recorder: " + line);
}

Recorder::~Recorder() {
    // m_library is set whenever the file opened, even when Load later reported a problem.
    if (m_library != nullptr) os::FreeLibraryFile(m_library);
}

// The library loaded as vnxcam loads it, with the same messages; the
// process's own search for libraries stays as the program set it.
std::string Recorder::Load(const std::string& path, std::string& facts) {
    // Loading itself, the recorder would call itself without end.
    if (os::SameFile(path, os::OwnModuleFile())) return path + " is this recorder itself";
    if (!os::FileIsThere(path))
        return "no library at " + path +
               ": put the maker's VnxCamLib.dll there as VnxCamLib.real.dll, or name it with VNXREC_LIBRARY";
    std::string problem;
    const std::optional<vnx::LibraryFile> library = vnx::OpenLibraryFile(path, problem);
    if (!library) return problem;
    // The module and entries are kept even when problem is non-empty, but m_ready is set only when
    // it is empty.
    m_library = library->module;
    m_entries = library->binding.entries;
    facts = "; file version " + library->version.value_or("none") + ", " + library->binding.FoundText() +
            (library->simulated ? "; it is our simulator: simulated modules answer" : "");
    if (!problem.empty()) return problem;
    m_ready = true;
    return "";
}

void Recorder::Record(const std::string& line, const std::optional<vnx::trace::CallTime>& time) {
    // One lock per line, so lines from concurrent calls do not interleave; a time note is written
    // together with its line.
    os::Locked locked(m_lock);
    m_record.Write(time ? line + "\n" + vnx::trace::TimeNote(*time) : line);
}

// Each method hands Forward the loaded library's entry, the trace description of the same function
// and its arguments unchanged; the return type follows the library's own signature.
std::int32_t Recorder::Initialize() { return Forward(m_entries.Initialize, vnx::trace::Initialize); }

std::uint8_t Recorder::UnInitialize() { return Forward(m_entries.UnInitialize, vnx::trace::UnInitialize); }

std::uint8_t Recorder::SetDeviceIdx(std::uint16_t index) {
    return Forward(m_entries.SetDeviceIdx, vnx::trace::SetDeviceIdx, index);
}

std::uint8_t Recorder::GetICType(char* type) { return Forward(m_entries.GetICType, vnx::trace::GetICType, type); }

std::uint8_t Recorder::GetBcdDevice(std::uint16_t* bcdDevice) {
    return Forward(m_entries.GetBcdDevice, vnx::trace::GetBcdDevice, bcdDevice);
}

std::uint8_t Recorder::GetPIDVID(std::uint16_t* vid, std::uint16_t* pid) {
    return Forward(m_entries.GetPIDVID, vnx::trace::GetPIDVID, vid, pid);
}

std::int32_t Recorder::GetFlashSize() { return Forward(m_entries.GetFlashSize, vnx::trace::GetFlashSize); }

std::uint8_t Recorder::SetFlashSize(std::int32_t size) {
    return Forward(m_entries.SetFlashSize, vnx::trace::SetFlashSize, size);
}

std::uint8_t Recorder::SetWriteProtect(std::uint8_t protect) {
    return Forward(m_entries.SetWriteProtect, vnx::trace::SetWriteProtect, protect);
}

std::int32_t Recorder::ReadFlash(std::uint32_t address, std::int32_t count, std::uint8_t* buffer) {
    return Forward(m_entries.ReadFlash, vnx::trace::ReadFlash, address, count, buffer);
}

std::int32_t Recorder::WriteFlash(std::uint32_t address, std::int32_t count, const std::uint8_t* data) {
    return Forward(m_entries.WriteFlash, vnx::trace::WriteFlash, address, count, data);
}

std::uint8_t Recorder::EraseAll() { return Forward(m_entries.EraseAll, vnx::trace::EraseAll); }

std::uint8_t Recorder::ReadASICRegister(std::uint32_t address, std::uint8_t* value) {
    return Forward(m_entries.ReadASICRegister, vnx::trace::ReadASICRegister, address, value);
}

std::uint8_t Recorder::WriteASICRegister(std::uint32_t address, std::uint8_t value) {
    return Forward(m_entries.WriteASICRegister, vnx::trace::WriteASICRegister, address, value);
}

std::uint8_t Recorder::ReadSensorRegister(std::uint32_t address, std::uint32_t* value, std::int32_t width) {
    return Forward(m_entries.ReadSensorRegister, vnx::trace::ReadSensorRegister, address, value, width);
}

std::uint8_t Recorder::WriteSensorRegister(std::uint32_t address, std::uint16_t value, std::int32_t width) {
    return Forward(m_entries.WriteSensorRegister, vnx::trace::WriteSensorRegister, address, value, width);
}

std::uint8_t Recorder::ProcConfigureI2C(std::uint16_t slave, std::uint16_t param) {
    return Forward(m_entries.ProcConfigureI2C, vnx::trace::ProcConfigureI2C, slave, param);
}

std::uint8_t Recorder::ProcReadFromI2C(std::uint32_t reg, std::int32_t count, std::uint8_t* buffer) {
    return Forward(m_entries.ProcReadFromI2C, vnx::trace::ProcReadFromI2C, reg, count, buffer);
}

std::uint8_t Recorder::ProcWriteToI2C(std::uint32_t reg, std::int32_t count, const std::uint8_t* data) {
    return Forward(m_entries.ProcWriteToI2C, vnx::trace::ProcWriteToI2C, reg, count, data);
}

// Kept to the end of the process: the program may call until then.
Recorder& TheRecorder() {
    // The object is made on the heap and never deleted, so no destructor frees the library at
    // process exit while calls may still arrive. A function-local static is initialized once, even
    // with threads.
    static Recorder* recorder = new Recorder(SettingsFromEnvironment());
    return *recorder;
}

}  // namespace rec
