// vnxcam run in-process against the simulator: the exit status, what it
// wrote to its streams, and the library calls it made (the call log).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/program/run.h"
#include "simulator/control.h"

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<std::string> calls;
};

struct Console {
    bool input = false;
    bool error = false;
};

// A stream's buffer that takes limit bytes and fails from then on, as a full
// disk or a closed pipe does; failSync makes only the flush fail; with a
// failAfter text it also fails right after the first one it takes,
// wherever the run's earlier output puts that.
class FailingBuffer : public std::stringbuf {
public:
    explicit FailingBuffer(std::size_t limit, bool failSync = false, std::string failAfter = {})
        : m_left(limit), m_failSync(failSync), m_failAfter(std::move(failAfter)) {}

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        std::size_t taken = std::min(static_cast<std::size_t>(count), m_left);
        if (!m_failAfter.empty()) {
            const std::string before = str();
            // Only a match that this text completes: it ends inside this text.
            const std::size_t from = before.size() >= m_failAfter.size() ? before.size() - m_failAfter.size() + 1 : 0;
            const std::size_t at = (before + std::string(text, taken)).find(m_failAfter, from);
            if (at != std::string::npos) m_left = taken = at + m_failAfter.size() - before.size();
        }
        m_left -= taken;
        return std::stringbuf::xsputn(text, static_cast<std::streamsize>(taken));
    }
    int_type overflow(int_type c) override {
        if (m_left == 0) return traits_type::eof();
        --m_left;
        return std::stringbuf::overflow(c);
    }
    int sync() override { return m_failSync ? -1 : 0; }

private:
    std::size_t m_left;
    bool m_failSync;
    std::string m_failAfter;
};

// How the next run's standard streams fail, and what it was interrupted by.
struct Streams {
    std::optional<std::size_t> outLimit{}, errLimit{};  // bytes taken before failing
    bool outFlushFails = false;
    int interruptStatus = 130;
    std::string interruptName{};
    std::string errFailsAfter{};  // the text standard error fails right after
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Reset();
        m_calls.clear();
        m_folder = std::filesystem::temp_directory_path() /
                   ("vnxcam-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        // vnxcam's device locks go with the simulator's state folder, one
        // of the test's own beside its folder.
        setenv("VNXSIM_STATE", StateFolder().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VNXSIM_STATE");
        std::filesystem::remove_all(m_folder);
        std::filesystem::remove_all(StateFolder());
    }
    std::string StateFolder() const { return m_folder.string() + "-state"; }

    // A fresh device for the next row of a table; the files stay.
    void Restart() {
        sim::Reset();
        m_calls.clear();
    }

    // The call-th call of function in the next run fails (the simulator
    // counts calls from its reset on).
    void FailInNextRun(const std::string& function, std::uint64_t call) {
        sim::FailAt(function, m_calls[function] + call);
    }

    CliResult Vnxcam(
        const std::vector<std::string>& arguments, const std::string& input = "", Console console = {},
        std::function<bool()> interrupted = [] { return false; }) {
        std::istringstream in(input);
        const Streams streams = std::exchange(m_streams, {});
        const std::size_t unlimited = std::numeric_limits<std::size_t>::max();
        FailingBuffer outBuffer(streams.outLimit.value_or(unlimited), streams.outFlushFails);
        FailingBuffer errBuffer(streams.errLimit.value_or(unlimited), false, streams.errFailsAfter);
        std::ostream out(&outBuffer), err(&errBuffer);
        vnxcam::Io io{in, out, err, console.input, console.error, std::move(interrupted)};
        io.interruptEndedRead = [&io] { return io.interrupted(); };
        io.interruptStatus = [&] { return streams.interruptStatus; };
        io.interruptName = [&] { return streams.interruptName; };
        sim::ClearCallLog();
        CliResult result;
        result.status = vnxcam::Run(arguments, io);
        result.out = outBuffer.str();
        result.err = errBuffer.str();
        result.calls = sim::CallLog();
        for (const std::string& line : result.calls) ++m_calls[line.substr(0, line.find('('))];
        return result;
    }

    // A file of the test's own folder holding text; gives its path.
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = (m_folder / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string Path(const std::string& name) const { return (m_folder / name).string(); }

    std::filesystem::path m_folder;
    Streams m_streams;                             // for the next run only
    std::map<std::string, std::uint64_t> m_calls;  // by function, since the reset
};

inline const std::string kInit = "VNX_Initialize() = 1";
inline const std::string kUninit = "VNX_UnInitialize() = 1";

// The calls of one session: initialize, the calls given, uninitialize.
inline std::vector<std::string> Session(std::vector<std::string> calls) {
    calls.insert(calls.begin(), kInit);
    calls.push_back(kUninit);
    return calls;
}
