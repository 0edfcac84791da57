// vnxcam run in-process against the simulator: the exit status, what it
// wrote to its streams, and the library calls it made (the call log).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run.h"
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
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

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
        std::ostringstream out, err;
        vnxcam::Io io{in, out, err, console.input, console.error, std::move(interrupted)};
        sim::ClearCallLog();
        CliResult result;
        result.status = vnxcam::Run(arguments, io);
        result.out = out.str();
        result.err = err.str();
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
