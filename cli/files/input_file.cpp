/*
 * Reads command inputs whole: ReadInput reports a failure through problem, and ReadImage turns
 * that, or an empty file, into an InputError; the other two helpers trim a leading UTF-8 mark and
 * fill a device index into a path.
 */
#include "cli/files/input_file.h"

#include <cstdio>
#include <istream>
#include <iterator>

#include "cli/files/input_error.h"
#include "os/error.h"
#include "os/stream.h"

namespace vnxcam {

std::optional<std::string> ReadInput(const std::string& path, Io& io, std::string& problem) {
    if (path == "-") return std::string(std::istreambuf_iterator<char>(io.in), std::istreambuf_iterator<char>());
    std::FILE* file = os::OpenFile(path, "rb");
    if (file == nullptr) {
        problem = path + ": cannot be read: " + os::LastErrorText();
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) content.append(buffer, got);
    // Reading stops on end of file and on an error alike; ferror tells which, and the error text
    // is taken before fclose can change it.
    const bool failed = std::ferror(file) != 0;
    if (failed) problem = path + ": cannot be read: " + os::LastErrorText();
    std::fclose(file);
    if (failed) return std::nullopt;
    return content;
}

std::string_view WithoutByteOrderMark(std::string_view text) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    if (text.substr(0, kMark.size()) == kMark) text.remove_prefix(kMark.size());
    return text;
}


std::vector<std::uint8_t> ReadImage(const std::string& file, Io& io) {
    std::string problem;
    const auto content = ReadInput(file, io, problem);
    if (!content) throw InputError(problem);
    if (content->empty()) throw InputError(file + ": is empty");
    return {content->begin(), content->end()};
}

std::string ExpandDevice(const std::string& path, std::optional<std::uint16_t> device) {
    const std::string index = device ? std::to_string(*device) : "x";
    std::string expanded = path;
    // Example: "cam{D}.bin" becomes "cam2.bin" for device 2 and "camx.bin" for none; the index has
    // no braces, so the loop ends.
    for (std::size_t at; (at = expanded.find("{D}")) != std::string::npos;) expanded.replace(at, 3, index);
    return expanded;
}

}  // namespace vnxcam
