// The requests of vnxcam serve: one JSON object a line on standard input,
// {"id": ANY, "args": ["asic", "read", "20", "4"]}, read a line at a time
// and never more than the longest line allowed.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vnxcam {

// The longest request line read: 1 MiB, without its line end.
constexpr std::size_t kMostRequestBytes = 1 << 20;

struct Request {
    nlohmann::ordered_json id;      // null when the line gives none or cannot be read
    std::vector<std::string> args;  // the words of one script line
    std::string error;              // why the line is no request; empty for a good one
    bool last = false;              // the input ended with this line, which it cut short
};

class RequestReader {
public:
    explicit RequestReader(std::istream& in);

    // The next line's request; nothing at the end of input, or once reading
    // fails.
    std::optional<Request> Next();

private:
    std::istream& m_in;
    std::vector<char> m_line;
};

}  // namespace vnxcam
