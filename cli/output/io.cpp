#include "cli/output/io.h"

#include <cstdio>
#include <istream>
#include <iterator>
#include <thread>

#include "cli/system.h"

namespace vnxcam {

std::optional<std::string> ReadInput(const std::string& path, Io& io, std::string& problem) {
    if (path == "-") return std::string(std::istreambuf_iterator<char>(io.in), std::istreambuf_iterator<char>());
    std::FILE* file = sys::OpenFile(path, "rb");
    if (file == nullptr) {
        problem = path + ": cannot be read: " + sys::LastErrorText();
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) content.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    if (failed) problem = path + ": cannot be read: " + sys::LastErrorText();
    std::fclose(file);
    if (failed) return std::nullopt;
    return content;
}

bool WaitUnlessInterrupted(const Io& io, std::chrono::milliseconds time) {
    if (io.wait) return io.wait(time);
    const auto end = std::chrono::steady_clock::now() + time;
    while (!io.interrupted()) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= left.zero()) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(1)));
    }
    return false;
}

std::string_view WithoutByteOrderMark(std::string_view text) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    if (text.substr(0, kMark.size()) == kMark) text.remove_prefix(kMark.size());
    return text;
}

}  // namespace vnxcam
