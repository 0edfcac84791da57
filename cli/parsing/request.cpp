#include "cli/parsing/request.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace vnxcam {
namespace {

using Json = nlohmann::ordered_json;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Walks a line from its start as JSON is written, without building
// anything, so that a line of any depth or any fault is read in one pass.
class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    std::size_t at() const { return m_at; }
    void MoveTo(std::size_t at) { m_at = at; }
    std::string_view From(std::size_t start) const { return m_text.substr(start, m_at - start); }

    void SkipSpace() {
        while (m_at < m_text.size() && IsSpace(m_text[m_at])) ++m_at;
    }

    bool Take(char c) {
        SkipSpace();
        if (m_at >= m_text.size() || m_text[m_at] != c) return false;
        ++m_at;
        return true;
    }

    // A string from its opening quote to its closing one.
    bool String() {
        if (m_at >= m_text.size() || m_text[m_at] != '"') return false;
        for (++m_at; m_at < m_text.size();) {
            const char c = m_text[m_at++];
            if (c == '"') return true;
            if (c == '\\') ++m_at;
        }
        return false;
    }

    // One value's extent: a string, an array or object up to the bracket
    // that closes it (at most the deepest nesting allowed), or a word.
    bool Value() {
        SkipSpace();
        if (m_at >= m_text.size()) return false;
        const char first = m_text[m_at];
        if (first == '"') return String();
        if (first != '[' && first != '{') {
            const std::size_t start = m_at;
            while (m_at < m_text.size() && !IsSpace(m_text[m_at]) && m_text[m_at] != ',' && m_text[m_at] != '}' &&
                   m_text[m_at] != ']')
                ++m_at;
            return m_at > start;
        }
        int level = 0;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '"') {
                if (!String()) return false;
                continue;
            }
            ++m_at;
            if (c == '[' || c == '{') {
                if (++level >= kMostRequestDepth) return false;
            } else if ((c == ']' || c == '}') && --level == 0) {
                return true;
            }
        }
        return false;
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

// A string of printable ASCII without escapes, from its opening quote: its
// text between the quotes. Nothing for any other string.
std::optional<std::string_view> PlainString(Scanner& scan, std::string_view line) {
    scan.SkipSpace();
    const std::size_t start = scan.at();
    if (start >= line.size() || line[start] != '"') return std::nullopt;
    const std::size_t end = line.find('"', start + 1);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view text = line.substr(start + 1, end - start - 1);
    for (const char c : text)
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return std::nullopt;
    scan.MoveTo(end + 1);
    return text;
}

// An id of a plain string or an integer of at most 18 digits: its text.
std::optional<std::string_view> PlainId(Scanner& scan, std::string_view line) {
    scan.SkipSpace();
    const std::size_t start = scan.at();
    if (start < line.size() && line[start] == '"') {
        if (!PlainString(scan, line)) return std::nullopt;
        return scan.From(start);
    }
    std::size_t at = start + (start < line.size() && line[start] == '-' ? 1 : 0);
    const std::size_t digits = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    const std::size_t count = at - digits;
    if (count == 0 || count > 18 || (count > 1 && line[digits] == '0')) return std::nullopt;
    scan.MoveTo(at);
    return scan.From(start);
}

// A request of plain words, as programs write them,
// {"id": 12, "args": ["asic", "read", "20"]}: read without building a JSON
// value. Nothing for a line of any other shape, which the full parse reads.
std::optional<Request> PlainRequest(std::string_view line) {
    Scanner scan(line);
    Request request;
    bool args = false;
    if (!scan.Take('{')) return std::nullopt;
    do {
        const auto key = PlainString(scan, line);
        if (!key || !scan.Take(':')) return std::nullopt;
        if (*key == "id") {
            const auto id = PlainId(scan, line);
            if (!id) return std::nullopt;
            request.id = std::string(*id);
        } else if (*key == "args") {
            if (!scan.Take('[')) return std::nullopt;
            request.args.clear();
            if (!scan.Take(']')) {
                do {
                    const auto word = PlainString(scan, line);
                    if (!word) return std::nullopt;
                    request.args.emplace_back(*word);
                } while (scan.Take(','));
                if (!scan.Take(']')) return std::nullopt;
            }
            args = true;
        } else {
            return std::nullopt;
        }
    } while (scan.Take(','));
    if (!scan.Take('}')) return std::nullopt;
    scan.SkipSpace();
    if (!args || scan.at() != line.size()) return std::nullopt;
    return request;
}

bool IsIdKey(std::string_view key) {
    if (key == "\"id\"") return true;
    if (key.find('\\') == std::string_view::npos) return false;
    try {
        return Json::parse(key.begin(), key.end()) == "id";
    } catch (const Json::exception&) {
        return false;
    }
}

// The column (from 1) of the first NUL byte, or at which the nesting of
// arrays and objects passes the deepest allowed.
std::optional<std::size_t> FirstNul(std::string_view line) {
    const std::size_t at = line.find('\0');
    if (at == std::string_view::npos) return std::nullopt;
    return at + 1;
}

std::optional<std::size_t> TooDeep(std::string_view line) {
    int level = 0;
    bool inString = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++level > kMostRequestDepth) return i + 1;
        } else if ((c == ']' || c == '}') && level > 0) {
            --level;
        }
    }
    return std::nullopt;
}

Request Refused(std::string_view line, std::string error) {
    Request request;
    if (const auto id = FindRequestId(line)) request.id = std::string(*id);
    request.error = std::move(error);
    return request;
}

// nlohmann's message without its own code in brackets.
std::string ParseProblem(const std::exception& error) {
    const std::string what = error.what();
    const std::size_t end = what.find("] ");
    return what.front() == '[' && end != std::string::npos ? what.substr(end + 2) : what;
}

// What a JSON value is, as a sentence names it.
std::string JsonKind(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::object: return "an object";
        case Json::value_t::array: return "a list";
        case Json::value_t::string: return "a string";
        case Json::value_t::boolean: return "true or false";
        default: return "a number";
    }
}

struct Parsed {
    Request request;
    bool json = true;  // the line is one JSON value, whatever its shape
};

Parsed ParseLine(std::string_view line) {
    if (std::optional<Request> plain = PlainRequest(line)) return {std::move(*plain)};
    if (const auto column = FirstNul(line))
        return {Refused(line, "the request holds a NUL byte at column " + std::to_string(*column) +
                                  "; JSON has none, and a string writes one as \\u0000"),
                false};
    if (const auto column = TooDeep(line))
        return {Refused(line, "the request nests arrays and objects deeper than " + std::to_string(kMostRequestDepth) +
                                  " levels (at column " + std::to_string(*column) + ")"),
                false};
    Json object;
    try {
        object = Json::parse(line.begin(), line.end());
    } catch (const Json::exception& error) {  // a parse error, or a number out of range
        return {Refused(line, "the request is not JSON: " + ParseProblem(error)), false};
    }
    if (!object.is_object()) return {Refused(line, "the request is not a JSON object")};
    const auto args = object.find("args");
    if (args == object.end()) return {Refused(line, "the request has no \"args\", the list of a command's words")};
    if (!args->is_array())
        return {Refused(line, "\"args\" is " + JsonKind(*args) +
                                  ", not the list of a command's words: [\"asic\", \"read\", \"20\"]")};
    Request request = Refused(line, "");
    for (const Json& word : *args) {
        if (!word.is_string())
            return {Refused(line, "\"args\" word " + std::to_string(request.args.size() + 1) + " is " + JsonKind(word) +
                                      ", not a string")};
        request.args.push_back(word.get<std::string>());
    }
    return {std::move(request)};
}

}  // namespace

std::optional<std::string_view> FindRequestId(std::string_view line) {
    Scanner scan(line);
    std::optional<std::string_view> id;
    if (!scan.Take('{')) return id;
    do {
        scan.SkipSpace();
        const std::size_t keyStart = scan.at();
        if (!scan.String()) return id;
        const std::string_view key = scan.From(keyStart);
        if (!scan.Take(':')) return id;
        scan.SkipSpace();
        const std::size_t valueStart = scan.at();
        if (!scan.Value()) return id;
        const std::string_view value = scan.From(valueStart);
        // The last one counts, as when the line is parsed.
        if (IsIdKey(key) && value.find('\0') == std::string_view::npos && Json::accept(value.begin(), value.end()))
            id = value;
    } while (scan.Take(','));
    return id;
}

Request ParseRequest(std::string_view line) { return ParseLine(line).request; }

// Room for the longest line, its CR, and one byte more that tells a line too
// long; never cleared, as each read writes what it reads.
constexpr std::size_t kLineRoom = kMostRequestBytes + 2;

RequestReader::RequestReader(std::istream& in)
    : m_in(in), m_line(std::make_unique_for_overwrite<char[]>(kLineRoom)) {}

std::optional<Request> RequestReader::Next() {
    m_in.getline(m_line.get(), static_cast<std::streamsize>(kLineRoom));
    const auto got = static_cast<std::size_t>(m_in.gcount());
    if (got == 0 && m_in.fail()) return std::nullopt;
    const bool ended = !m_in.eof() && !m_in.fail();  // its line end was read
    const bool filled = m_in.fail() && !m_in.eof();  // the buffer is full, amid the line
    std::size_t length = ended ? got - 1 : got;
    if (length > 0 && m_line[length - 1] == '\r') --length;
    const std::string_view text(m_line.get(), length);
    if (filled) {
        m_in.clear(m_in.rdstate() & ~std::ios::failbit);
        m_in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    if (filled || length > kMostRequestBytes) {
        Request request = Refused(text, "the request line is longer than 1 MiB (" +
                                            std::to_string(kMostRequestBytes) + " bytes); it was not read");
        request.last = m_in.eof();
        return request;
    }
    if (ended) return ParseRequest(text);
    // The input ended without a line end: a whole request is run, a line
    // cut short is not.
    if (text.find_first_not_of(" \t\r") == std::string_view::npos) return std::nullopt;
    Parsed parsed = ParseLine(text);
    if (!parsed.json) {
        parsed.request.error = "the input ended in the middle of a request line; it was not run";
        parsed.request.cutShort = true;
    }
    parsed.request.last = true;
    return std::move(parsed.request);
}

std::string WithId(const std::string& id, const std::string& objectLine) {
    return "{\"id\":" + id + (objectLine.size() > 2 ? "," : "") + objectLine.substr(1);
}

}  // namespace vnxcam
