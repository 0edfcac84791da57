// serve's request reader on any input, line after line: it never crashes
// however deep, long or broken a line is, every answer it leads to is one
// line of JSON with the id first, a refused line has no words, and a line
// that a JSON parser reads as a request of words is taken with the same id
// and words.
#include <cstdint>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/parsing/request.h"

namespace {

using Json = nlohmann::json;

// What the line says as a JSON parser reads it: its words and id, or
// nothing when it is no request of words.
bool SameAsParsed(const std::string& line, const vnxcam::Request& request) {
    if (line.find('\0') != std::string::npos) return !request.error.empty();
    Json parsed;
    try {
        parsed = Json::parse(line);
    } catch (const Json::exception&) {
        return !request.error.empty();
    }
    const auto args = parsed.is_object() ? parsed.find("args") : parsed.end();
    bool words = args != parsed.end() && args->is_array();
    for (const Json& word : words ? *args : Json::array()) words = words && word.is_string();
    if (!words) return !request.error.empty();
    if (!request.error.empty()) return request.error.find("nests") != std::string::npos;  // too deep
    if (Json(request.args) != *args) return false;
    const Json id = parsed.contains("id") ? parsed["id"] : Json(nullptr);
    return Json::parse(request.id) == id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::istringstream in(input);
    vnxcam::RequestReader reader(in);
    while (const std::optional<vnxcam::Request> request = reader.Next()) {
        const std::string answer = vnxcam::WithId(request->id, R"({"ok":false,"exit":2})");
        if (answer.find('\n') != std::string::npos || !Json::accept(answer)) __builtin_trap();
        if (!request->error.empty() && !request->args.empty()) __builtin_trap();
        if (request->cutShort && !request->last) __builtin_trap();
        if (request->last) break;
    }
    // One line alone, without the reader's line handling.
    if (input.find('\n') == std::string::npos && input.size() < 4096 &&
        !SameAsParsed(input, vnxcam::ParseRequest(input)))
        __builtin_trap();
    return 0;
}
