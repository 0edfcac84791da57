// The flash image kill test of the Windows build, run under Wine, where the
// simulator DLL takes the Windows file calls (LockFileEx, FlushFileBuffers,
// MoveFileEx): two writer processes write whole-flash blocks through the
// DLL and are terminated at random moments; a third process then loads the
// image through the DLL, which must hold, whole, one writer's last
// acknowledged write or the one in flight.
//   flash_image_kill_wine.exe [ROUNDS]
//   flash_image_kill_wine.exe read   one read of VNXSIM_FLASH's image: exit 0
//                                    when it succeeds, 1 when it fails
//   flash_image_kill_wine.exe half W FIRST   writes half W of VNXSIM_FLASH's
//                                    image again and again, numbered from
//                                    FIRST, and prints each acknowledged
//                                    number as a line (for a native test)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "device/VnxCamLib.h"
#include "simulator/environment.h"
#include "flash_kill_blocks.h"

namespace {

struct Shared {
    volatile LONG64 acknowledged[2];
    volatile LONG found;  // 0: torn, 1: a write or the erased flash
    volatile LONG foundWriter;
    volatile LONG foundNumber;
};

Shared* OpenShared(const std::wstring& name, bool create) {
    HANDLE mapping =
        create ? CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Shared), name.c_str())
               : OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    if (mapping == nullptr) return nullptr;
    return static_cast<Shared*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Shared)));
}

int Write(int writer, std::uint32_t first, Shared* shared) {
    VNX_Initialize();
    VNX_SetWriteProtect(0);
    for (std::uint32_t number = first;; ++number) {
        const auto block = KillBlock(writer, number);
        if (VNX_WriteFlash(0, static_cast<std::int32_t>(block.size()), block.data()) !=
            static_cast<std::int32_t>(block.size()))
            return 3;
        InterlockedExchange64(&shared->acknowledged[writer], number);
    }
}

int WriteHalf(int writer, std::uint32_t first) {
    constexpr std::size_t kHalf = kKillFlashBytes / 2;
    VNX_Initialize();
    VNX_SetWriteProtect(0);
    for (std::uint32_t number = first;; ++number) {
        const auto block = KillBlock(writer, number, kHalf);
        if (VNX_WriteFlash(static_cast<std::uint32_t>(writer * kHalf), static_cast<std::int32_t>(block.size()),
                           block.data()) != static_cast<std::int32_t>(block.size()))
            return 3;
        std::printf("%u\n", number);
        std::fflush(stdout);
    }
}

int Check(Shared* shared) {
    VNX_Initialize();
    std::vector<std::uint8_t> image(kKillFlashBytes);
    for (std::size_t at = 0; at < image.size(); at += 512)
        if (VNX_ReadFlash(static_cast<std::uint32_t>(at), 512, image.data() + at) != 512) return 3;
    const auto held = WriteHeld(image);
    shared->found = held ? 1 : 0;
    shared->foundWriter = held ? held->writer : 0;
    shared->foundNumber = held ? static_cast<LONG>(held->number) : 0;
    return 0;
}

// A process of this program. On a busy machine Wine has been seen to refuse
// a start now and then; that is not what this test is about, so a start is
// tried a few times before it counts as failed (and says why).
HANDLE Start(const std::wstring& commandLine) {
    for (int attempt = 1;; ++attempt) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        std::wstring line = commandLine;
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
            CloseHandle(process.hThread);
            return process.hProcess;
        }
        const DWORD error = GetLastError();
        if (attempt == 5) {
            std::fprintf(stderr, "CreateProcessW failed %d times, the last with error %lu\n", attempt,
                         static_cast<unsigned long>(error));
            return nullptr;
        }
        Sleep(200);
    }
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
    return 1;
}

int Run(int rounds) {
    wchar_t self[MAX_PATH], temp[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    GetTempPathW(MAX_PATH, temp);
    const std::wstring id = std::to_wstring(GetCurrentProcessId());
    const std::wstring folder = std::wstring(temp) + L"vnxsim-kill-" + id;
    const std::wstring image = folder + L"\\flash.bin";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring name = L"Local\\vnxsim-kill-" + id;
    Shared* shared = OpenShared(name, true);
    if (shared == nullptr) return Fail("no shared memory");
    // None of the user's settings: the writers and the reader inherit these.
    for (const std::string_view variable : sim::kEnvironmentVariables)
        SetEnvironmentVariableW(std::wstring(variable.begin(), variable.end()).c_str(), nullptr);
    SetEnvironmentVariableW(L"VNXSIM_FLASH", image.c_str());
    SetEnvironmentVariableW(L"VNXSIM_STATE", (folder + L"\\state").c_str());
    SetEnvironmentVariableW(L"VNXSIM_FLASH_BYTES", std::to_wstring(kKillFlashBytes).c_str());
    const std::wstring program = L"\"" + std::wstring(self) + L"\" ";

    std::mt19937 random(4321);
    KillWrite before{-1, 0};
    int acknowledgedRounds = 0;
    for (int round = 0; round < rounds; ++round) {
        if (round % 10 == 0) {  // the image made anew, through its temporary file
            DeleteFileW(image.c_str());
            before = {-1, 0};
        }
        const std::uint32_t first = static_cast<std::uint32_t>(round) * 1000000u;
        HANDLE writers[2];
        for (int w = 0; w < 2; ++w) {
            shared->acknowledged[w] = static_cast<LONG64>(first) - 1;
            writers[w] = Start(program + L"write " + std::to_wstring(w) + L" " + std::to_wstring(first) + L" " + name);
            if (writers[w] == nullptr) return Fail("cannot start a writer");
        }
        // Every other round lets a write through first; the others may stop
        // the writers while they start or make the image.
        const ULONGLONG deadline = GetTickCount64() + 10000;
        while (round % 2 == 1 && shared->acknowledged[0] < first && shared->acknowledged[1] < first &&
               GetTickCount64() < deadline)
            Sleep(1);
        Sleep(std::uniform_int_distribution<DWORD>(0, 100)(random));
        for (HANDLE writer : writers) {
            DWORD code = 0;
            GetExitCodeProcess(writer, &code);
            if (code != STILL_ACTIVE) return Fail("a writer ended by itself with " + std::to_string(code));
            TerminateProcess(writer, 9);
        }
        WaitForMultipleObjects(2, writers, TRUE, 30000);
        for (HANDLE writer : writers) CloseHandle(writer);
        const std::int64_t acknowledged[2] = {shared->acknowledged[0], shared->acknowledged[1]};
        acknowledgedRounds += acknowledged[0] >= first || acknowledged[1] >= first ? 1 : 0;

        HANDLE checker = Start(program + L"check " + name);
        if (checker == nullptr) return Fail("cannot start the checker");
        WaitForSingleObject(checker, 30000);
        DWORD code = 1;
        GetExitCodeProcess(checker, &code);
        CloseHandle(checker);
        const std::string where = "round " + std::to_string(round) + ": ";
        if (code != 0) return Fail(where + "the checker could not read the flash");
        if (!shared->found) return Fail(where + "a torn image");
        const KillWrite found{static_cast<int>(shared->foundWriter), static_cast<std::uint32_t>(shared->foundNumber)};
        if (!RightAfterRound(found, before, acknowledged, first))
            return Fail(where + "holds write " + std::to_string(found.number) + " of writer " +
                        std::to_string(found.writer) + "; acknowledged " + std::to_string(acknowledged[0]) + " and " +
                        std::to_string(acknowledged[1]));
        WIN32_FILE_ATTRIBUTE_DATA data{};
        const bool exists = GetFileAttributesExW(image.c_str(), GetFileExInfoStandard, &data) != 0;
        if (exists ? data.nFileSizeLow != kKillFlashBytes || data.nFileSizeHigh != 0 : found.writer >= 0)
            return Fail(where + "the image file is not one whole image");
        before = found;
    }
    if (acknowledgedRounds < rounds / 2) return Fail("too few rounds got writes through");
    for (const wchar_t* suffix : {L"", L".lock", L".journal"}) DeleteFileW((image + suffix).c_str());
    RemoveDirectoryW(folder.c_str());
    std::printf("ok: %d rounds, %d with acknowledged writes\n", rounds, acknowledgedRounds);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"write" && argc == 5) {
        Shared* shared = OpenShared(argv[4], false);
        return shared ? Write(_wtoi(argv[2]), static_cast<std::uint32_t>(_wtoi(argv[3])), shared) : 2;
    }
    if (mode == L"half" && argc == 4)
        return WriteHalf(_wtoi(argv[2]), static_cast<std::uint32_t>(std::wcstoul(argv[3], nullptr, 10)));
    if (mode == L"read" && argc == 2) {
        std::uint8_t bytes[16];
        return VNX_Initialize() == 1 && VNX_ReadFlash(0, sizeof bytes, bytes) == sizeof bytes ? 0 : 1;
    }
    if (mode == L"check" && argc == 3) {
        Shared* shared = OpenShared(argv[2], false);
        return shared ? Check(shared) : 2;
    }
    return Run(argc > 1 ? _wtoi(argv[1]) : 40);
}
