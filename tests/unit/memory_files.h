// A stand-in for os/file.h that keeps its files in
// one folder in memory and logs every operation that changes them: each
// write, truncate, flush, create, rename and remove, with its file and its
// folder. From the log it builds the disks that a power loss may leave: the
// operations up to some point, where those on a file since its last flush
// (or on the folder since its last flush) may each be lost, the last one
// kept of a file possibly torn.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace memory_files {

// What a disk holds: the folder's names, each naming a file, and the bytes
// of every file (a file may be named by none).
struct Disk {
    std::map<std::string, int> names;
    std::map<int, std::vector<std::uint8_t>> files;
    int nextFile = 1;
};

struct Operation {
    enum Kind { Create, Write, Truncate, Flush, Rename, Remove, FlushFolder } kind;
    int file = 0;                  // Write, Truncate, Flush, Create: the file
    std::string name{}, target{};  // Create, Remove: name; Rename: name to target
    std::uint64_t offset = 0;      // Write: where; Truncate: the new size
    std::vector<std::uint8_t> bytes{};
    bool OnFolder() const { return kind == Create || kind == Rename || kind == Remove || kind == FlushFolder; }
};

// How a lost write may come back after the power loss, when it is the last
// of its file kept.
enum class Tear { None, Short, ZerosAfterHalf };

// The disk the library works on from now on, with an empty log.
void Start(const Disk& disk);
Disk& Live();
const std::vector<Operation>& Log();

// The time the stamps give: it moves only when the test moves it, so that a
// change within the file system's time resolution can be made.
void Tick();
// Gives the file at name the time of last change of its bytes (not of its
// status) that another program set back.
void SetChanged(const std::string& name, std::uint64_t changed);

// Called once, the next time the lock is released: another program may
// take it then.
void OnUnlock(std::function<void()> call);

// Every disk a power loss after the first count operations of log may
// leave, starting from start.
std::vector<Disk> CrashStates(const Disk& start, const std::vector<Operation>& log, std::size_t count);

}  // namespace memory_files
