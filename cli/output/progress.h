// The progress line of the flash commands on standard error: the step,
// percent, bytes done of the total, rate and time left, rewritten in place at
// most ten times a second; the finished line stays. Only when standard error
// is a console, and never with --quiet or --json.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "cli/output/command_env.h"

namespace vnxcam {

class Progress {
public:
    Progress(const CommandEnv& env, std::string step, std::uint64_t total);
    // A step of one call, such as the erase: no bytes to count, so the line
    // shows the percent and the time only.
    Progress(const CommandEnv& env, std::string step);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Advance(std::uint64_t done);

private:
    using Clock = std::chrono::steady_clock;
    const CommandEnv& m_env;
    bool m_shown;
    std::string m_step;
    std::uint64_t m_total;
    bool m_countsBytes;
    std::uint64_t m_done = 0;
    Clock::time_point m_start;
    Clock::time_point m_drawn;
    std::size_t m_width = 0;

    Progress(const CommandEnv& env, std::string step, std::uint64_t total, bool countsBytes);
    void Draw(bool last);
};

}  // namespace vnxcam
