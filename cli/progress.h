// The progress line of the flash commands on standard error: the step,
// percent, bytes done of the total, rate and time left, rewritten in place at
// most ten times a second; the finished line stays. Only when standard error
// is a console, and never with --quiet or --json.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "cli/actions.h"

namespace vnxcam {

class Progress {
public:
    Progress(const Context& context, std::string step, std::uint64_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Advance(std::uint64_t done);

private:
    using Clock = std::chrono::steady_clock;
    const Context& m_context;
    bool m_shown;
    std::string m_step;
    std::uint64_t m_total;
    std::uint64_t m_done = 0;
    Clock::time_point m_start;
    Clock::time_point m_drawn;
    std::size_t m_width = 0;

    void Draw(bool last);
};

}  // namespace vnxcam
