/*
 * Draws the progress line of a long step. The constructor draws 0%, Advance redraws no more often
 * than every 100 ms, and the destructor draws the final line with the elapsed time. On a console
 * the line is rewritten in place after a carriage return. For a --live worker, each drawing
 * becomes a progress record line for the parent instead.
 */
#include "cli/output/progress.h"

#include <cstdio>
#include <ostream>

#include "cli/output/bench_table.h"

namespace vnxcam {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

Progress::Progress(const CommandEnv& env, std::string step, std::uint64_t total)
    : Progress(env, std::move(step), total, true) {}

// Counts nothing: the total is 1, so Advance(1) reaches 100%.
Progress::Progress(const CommandEnv& env, std::string step) : Progress(env, std::move(step), 1, false) {}

Progress::Progress(const CommandEnv& env, std::string step, std::uint64_t total, bool countsBytes)
    : m_env(env),
      m_shown((env.io.errorIsConsole || env.options.live) && !env.options.quiet && !env.options.json),
      m_step(std::move(step)),
      m_total(total),
      m_countsBytes(countsBytes),
      m_start(Clock::now()),
      m_drawn(m_start) {
    if (m_shown) Draw(false);
}

Progress::~Progress() {
    if (m_shown) Draw(true);
}

void Progress::Advance(std::uint64_t done) {
    m_done = done;
    if (m_shown && Clock::now() - m_drawn >= kRedrawEvery) Draw(false);
}

void Progress::Draw(bool last) {
    m_drawn = Clock::now();
    const double seconds = std::chrono::duration<double>(m_drawn - m_start).count();
    const double rate = seconds > 0 ? static_cast<double>(m_done) / seconds : 0;
    // For example, 512 of 2048 bytes gives 25, and a total of 0 shows 100.
    const unsigned percent = m_total == 0 ? 100 : static_cast<unsigned>(m_done * 100 / m_total);
    char line[160];
    if (!m_countsBytes && last) {
        std::snprintf(line, sizeof line, "%s %3u%%  %.1f s", m_step.c_str(), percent, seconds);
    } else if (!m_countsBytes) {
        std::snprintf(line, sizeof line, "%s %3u%%", m_step.c_str(), percent);
    } else if (last) {
        std::snprintf(line, sizeof line, "%s %3u%%  %llu of %llu bytes  %.1f KiB/s  %.1f s", m_step.c_str(), percent,
                      static_cast<unsigned long long>(m_done), static_cast<unsigned long long>(m_total), rate / 1024,
                      seconds);
    } else {
        // For example, 256 KiB done of 1024 KiB in 2 s gives a rate of 128 KiB/s, leaving 768 KiB,
        // which is 6 s.
        const double left = rate > 0 ? static_cast<double>(m_total - m_done) / rate : 0;
        std::snprintf(line, sizeof line, "%s %3u%%  %llu of %llu bytes  %.1f KiB/s  %.0f s left", m_step.c_str(),
                      percent, static_cast<unsigned long long>(m_done), static_cast<unsigned long long>(m_total),
                      rate / 1024, left);
    }
    std::string text = line;
    if (m_env.options.live) {
        // A worker writes each drawing as a record line of its own, unpadded and without a
        // carriage return.
        m_env.io.err << ProgressRecord(text) << '\n' << std::flush;
        return;
    }
    const std::size_t width = text.size();
    // A carriage return does not clear the old text, so a shorter line is padded over it; for
    // example, 40 characters after 43 get 3 spaces.
    if (width < m_width) text.append(m_width - width, ' ');
    // The unpadded width is kept, since the padding itself is blank.
    m_width = width;
    m_env.io.err << '\r' << text << (last ? "\n" : "") << std::flush;
}

}  // namespace vnxcam
