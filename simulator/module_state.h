// What one simulated module keeps while it is powered, and between
// programs: its controller's and sensor's registers, the other I2C slaves'
// registers, the flash protection, the EEPROM and the flash.
//
// Kept in a folder, the state is the file "module" in the module's own
// folder, mapped into memory and shared by every program that uses the
// module. Every call that changes the state holds its change lock: the
// token of the program that holds it, set in the shared memory with no
// call of the system (which under Wine is a round trip to Wine's server).
// Each program keeps a byte of "lock" beside the state locked, the byte of
// its token (LockFileEx on Windows, a lock of the file natively, so a
// native program and one under Wine see each other's), for as long as it
// has the state open; the system lets go of it when the program ends,
// however it ends, so a token whose byte is free is a killed holder's,
// and the lock is taken over from it. A program that may only read takes
// no lock: its reads are made again when a change came in between.
//
// A change is first written whole into the file's journal, with the
// checksum the state will have after it, and marked pending; then it is
// made and the mark cleared. Whoever takes the
// lock next and finds a change pending makes it again, so a kill at any
// moment leaves each change whole, old or new, and no change reported done
// is lost: the mapped file is the system's own memory, which outlives the
// program. A power loss can lose what was not on the disk yet, so the state
// is flushed to the disk when the program asks (uninitialize, the end of
// the program) or after each change (VNXSIM_SYNC=call: the journal first,
// then the change); its checksum, checked when a program first takes the
// lock, tells a state torn by a power loss from a whole one. A flush of the
// first kind also leaves a whole copy of the state beside it,
// "module.saved", which a state found torn is set back to.
//
// Without a folder the state lives in this program's memory only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "os/file.h"

namespace sim {

// The version of the state's format that this library reads and writes; a
// state of another one is refused, never read as if it were this one.
constexpr std::uint32_t kModuleFormat = 1;
// The most I2C slaves besides the sensor and the EEPROM whose registers a
// module keeps.
constexpr int kMostOtherSlaves = 16;

enum class Region { Asic, Sensor, Slaves, Eeprom, Flash };

class ModuleState {
public:
    // In memory only.
    explicit ModuleState(std::size_t flashBytes);
    ModuleState(const ModuleState&) = delete;
    ModuleState& operator=(const ModuleState&) = delete;
    ~ModuleState();

    // The state of device index in folder (its folder "device-<index>"),
    // made as a new module's if there is none. flashBytes: the capacity of
    // a module made now; a kept module keeps its own (FlashBytes). Why it
    // cannot be used comes back from every Begin.
    ModuleState(const std::string& folder, int index, std::size_t flashBytes, bool syncEachCall);

    // The flash capacity of the module kept in folder for device index;
    // nothing when there is none or it cannot be read.
    static std::optional<std::size_t> KeptCapacity(const std::string& folder, int index);
    // The module's own folder in folder.
    static std::string FolderOf(const std::string& folder, int index);

    std::size_t FlashBytes() const { return m_flashBytes; }
    bool Kept() const { return m_kept; }
    // Whether this program may only read the state (and so never locks it).
    bool ReadsOnly() const { return m_kept && m_readOnly; }

    // Takes the lock for one call and brings the state up to date: a change
    // cut short is made, and the first time the state is checked whole.
    // Returns why the state cannot be used (the call then fails).
    std::optional<std::string> Begin();
    void End();
    // A read without the lock, for calls that only read: the token of the
    // state as it is, when it is whole and no change is in the making
    // (nothing: take the lock); after the read, whether the state stayed
    // that, so that the read holds (else it is made again).
    std::optional<std::uint64_t> ReadBegin() const;
    bool ReadHolds(std::uint64_t token) const;

    const std::uint8_t* Bytes(Region region) const { return State() + Offset(region); }
    bool Protected() const;
    // The slot (0 to kMostOtherSlaves - 1) that holds slave's registers;
    // nothing when none does.
    std::optional<int> SlotOf(std::uint16_t slave) const;

    // Each change is whole or not made; returns why it was not.
    std::optional<std::string> Write(Region region, std::size_t offset, const std::uint8_t* bytes, std::size_t count);
    std::optional<std::string> Fill(Region region, std::size_t offset, std::size_t count, std::uint8_t value);
    std::optional<std::string> SetProtected(bool on);
    // A slot given to slave (its registers zero), or why there is none.
    std::optional<std::string> MakeSlot(std::uint16_t slave, int& slot);
    // Registers to their defaults, no other slave kept, protection on; the
    // EEPROM and the flash keep their bytes.
    std::optional<std::string> PowerCycle();

    // Down to the disk, when this program changed the state since it last
    // flushed it. Returns why it could not.
    std::optional<std::string> Flush();

private:
    struct Change;

    std::size_t m_flashBytes;
    bool m_kept = false;
    bool m_syncEachCall = false;
    bool m_readOnly = false;
    bool m_checked = false;
    bool m_locked = false;
    bool m_changed = false;
    std::string m_path;
    std::string m_broken;
    std::uint8_t* m_bytes = nullptr;  // the header, the journal, then the state
    std::size_t m_size = 0;
    std::uint8_t* m_memory = nullptr;  // the state in memory only
    os::File m_file, m_lock;
    os::Mapping m_mapping;
    bool m_hasLock = false;

    std::uint64_t m_token = 0;  // this program's, for the change lock

    static std::size_t Offset(Region region);
    std::size_t StateBytes() const;
    std::size_t JournalBytes() const;
    std::uint8_t* State() const;
    void Open(const std::string& folder, int index, std::size_t flashBytes);
    std::optional<std::string> Create(std::size_t flashBytes);
    std::optional<std::string> Map();
    std::optional<std::string> Make(const Change& change);
    std::optional<std::string> Complete();
    void Apply(const Change& change);
    static void Produce(const Change& change, std::uint8_t* at);
    std::optional<std::string> WriteAt(std::size_t at, const std::uint8_t* bytes, std::size_t count);
    std::optional<std::string> FlushRange(std::size_t offset, std::size_t count);
    std::optional<std::string> WriteWhole(const std::string& path, const std::uint8_t* header,
                                          const std::uint8_t* state) const;
    bool Whole(const std::uint8_t* file) const;
    bool Restore();
    std::string Named() const;
    std::string Torn();
    std::optional<std::string> Quiet();
    std::atomic_ref<std::uint64_t> Holder() const;
    std::uint64_t Counted() const;
    std::uint32_t Pending() const;
    bool TakeToken(std::string& error);
    bool Lives(std::uint64_t token);
    bool TakeChangeLock(std::string& error);
    void LetGo();
};

}  // namespace sim
