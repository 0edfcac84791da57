/*
 * Turns serve's standard input into requests, one line at a time, through a fixed-size buffer.
 * Next tells a whole line from one too long or one cut short by the end of input, and passes the
 * text of a good line to Parsed, which checks its JSON shape. Each problem becomes a Request whose
 * error says why, keeping the id when it could be read, so that the caller can answer it and go
 * on.
 */
#include "cli/request.h"

#include <limits>

namespace vnxcam {
namespace {

using Json = nlohmann::ordered_json;

// A request that is not run: args stay empty, and the id is null unless the caller could read one.
Request Refused(std::string error, Json id = nullptr) {
    Request request;
    request.id = std::move(id);
    request.error = std::move(error);
    return request;
}

// nlohmann's message without its own code in brackets.
std::string ParseProblem(const std::exception& error) {
    const std::string what = error.what();
    // Example: "[x] bad" gives "bad"; a message that does not start with a bracket is kept whole.
    const std::size_t end = what.find("] ");
    return what.front() == '[' && end != std::string::npos ? what.substr(end + 2) : what;
}

Request Parsed(const std::string& text) {
    Json object;
    try {
        object = Json::parse(text);
    } catch (const Json::parse_error& error) {
        return Refused("the request is not JSON: " + ParseProblem(error));
    }
    if (!object.is_object()) return Refused("the request is not a JSON object");
    // The id is taken before args are checked, so that even a refused request is answered with its
    // id.
    Json id = object.contains("id") ? object["id"] : Json(nullptr);
    const auto args = object.find("args");
    if (args == object.end() || !args->is_array())
        return Refused("the request has no \"args\", the list of a command's words", std::move(id));
    Request request;
    request.id = std::move(id);
    for (const Json& word : *args) {
        // One word that is not a string refuses the whole line, keeping the id already read.
        if (!word.is_string()) return Refused("\"args\" holds a word that is no string", std::move(request.id));
        request.args.push_back(word.get<std::string>());
    }
    return request;
}

}  // namespace

RequestReader::RequestReader(std::istream& in) : m_in(in), m_line(kMostRequestBytes + 2) {}

std::optional<Request> RequestReader::Next() {
    // Room for the longest line, its CR, and one byte more that tells a line
    // too long.
    m_in.getline(m_line.data(), static_cast<std::streamsize>(m_line.size()));
    const auto got = static_cast<std::size_t>(m_in.gcount());
    // Nothing read, and failure: the input ended with no partial line, or the stream broke.
    if (got == 0 && m_in.fail()) return std::nullopt;
    const bool ended = !m_in.eof() && !m_in.fail();  // its line end was read
    const bool filled = m_in.fail() && !m_in.eof();  // the buffer is full, amid the line
    // Example: ten characters, then CR, then LF give a gcount of 12, which counts the extracted
    // newline; dropping the newline gives 11, and dropping the CR gives 10.
    std::size_t length = ended ? got - 1 : got;
    if (length > 0 && m_line[length - 1] == '\r') --length;
    if (filled) {
        // Clearing only failbit lets ignore skip the rest of the overlong line, so the next call
        // starts on a fresh line.
        m_in.clear(m_in.rdstate() & ~std::ios::failbit);
        m_in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    if (filled || length > kMostRequestBytes) {
        Request request = Refused("the request line is longer than 1 MiB (" + std::to_string(kMostRequestBytes) +
                                  " bytes); it was not read");
        // last tells the caller whether the input also ended with this line.
        request.last = m_in.eof();
        return request;
    }
    // Text with no line end at the end of input may be a request cut short, so it is refused
    // rather than run.
    if (!ended) {
        Request request = Refused("the input ended in the middle of a request line; it was not run");
        request.last = true;
        return request;
    }
    return Parsed(std::string(m_line.data(), length));
}

}  // namespace vnxcam
