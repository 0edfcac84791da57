// serve's request reader on any input, line after line: it never crashes
// however deep, long or broken a line is, every answer it leads to is one
// line of JSON with the id first, and a refused line has no words.
#include <cstdint>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    vnxcam::RequestReader reader(in);
    while (const std::optional<vnxcam::Request> request = reader.Next()) {
        const std::string answer = vnxcam::WithId(request->id, R"({"ok":false,"exit":2})");
        if (answer.find('\n') != std::string::npos || !nlohmann::json::accept(answer)) __builtin_trap();
        if (!request->error.empty() && !request->args.empty()) __builtin_trap();
        if (request->cutShort && !request->last) __builtin_trap();
        if (request->last) break;
    }
    return 0;
}
