#include "cli/output/progress.h"

#include <cstdio>
#include <ostream>

#include "cli/output/bench_table.h"

namespace vnxcam {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

Progress::Progress(const Context& context, std::string step, std::uint64_t total)
    : Progress(context, std::move(step), total, true) {}

Progress::Progress(const Context& context, std::string step) : Progress(context, std::move(step), 1, false) {}

Progress::Progress(const Context& context, std::string step, std::uint64_t total, bool countsBytes)
    : m_context(context),
      m_shown((context.io.errorIsConsole || context.options.live) && !context.options.quiet && !context.options.json),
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
        const double left = rate > 0 ? static_cast<double>(m_total - m_done) / rate : 0;
        std::snprintf(line, sizeof line, "%s %3u%%  %llu of %llu bytes  %.1f KiB/s  %.0f s left", m_step.c_str(),
                      percent, static_cast<unsigned long long>(m_done), static_cast<unsigned long long>(m_total),
                      rate / 1024, left);
    }
    std::string text = line;
    if (m_context.options.live) {
        m_context.io.err << ProgressRecord(text) << '\n' << std::flush;
        return;
    }
    const std::size_t width = text.size();
    if (width < m_width) text.append(m_width - width, ' ');
    m_width = width;
    m_context.io.err << '\r' << text << (last ? "\n" : "") << std::flush;
}

}  // namespace vnxcam
