// vnxcam serve: JSON requests a line at a time in one library session, an
// answer a line for each, and the session's end however it comes.
#include "tests/cli/cli_fixture.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using namespace std::string_literals;

// One byte more than this is refused, since a line of exactly 1 << 20 = 1048576 bytes is still run
// in the bad-line test; the refusal message names the same figure.
constexpr std::size_t kLongLine = 1 << 20;  // the longest request line taken

// The answers without the mark that the built-in simulator answered, which
// every one of them carries, last.
std::vector<json> Answers(const std::string& out) {
    // Each output line must end with exactly this text, with no space in it, because the check
    // compares raw characters before any parsing; a respaced or reordered mark fails even though
    // the parsed JSON would be equal.
    std::vector<json> answers;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::string mark = R"(,"simulated":true})";
        EXPECT_TRUE(line.size() > mark.size() && line.compare(line.size() - mark.size(), mark.size(), mark) == 0)
            << line;
        // json::parse throws on a line that is not JSON, which fails the test; erasing "simulated"
        // afterwards lets every expected answer leave the mark out.
        answers.push_back(json::parse(line));
        answers.back().erase("simulated");
    }
    return answers;
}

// A request line and the answer it gets, in one session with the rows
// before it.
struct Exchange {
    // Sent exactly as written, so the key order, spacing and value types of each row reach the
    // program unchanged.
    std::string request;
    // Compared as parsed JSON after Answers drops the mark; nlohmann::json objects compare by key,
    // so the member order written here need not match the program's output.
    json answer;
};

// A request that never ran gets this shape: no "device" member, "ok" false and exit 2; id is
// whatever the line yielded, null when none could be read.
json Refusal(json id, const std::string& error) { return {{"id", id}, {"ok", false}, {"exit", 2}, {"error", error}}; }

// depth arrays, one in the other.
std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST_F(CliTest, ServeAnswersEachRequestInOneSession) {
    // Two simulated devices, so "device 1" is accepted while "device 7" is refused by the library.
    sim::SetDevices(2);
    // asic write --from reads this table: 11 and 22 go to 0040 and the next register, which
    // request 2 later reads back as two bytes from 40.
    const std::string table = File("table.txt", "0040: 11 22\n");
    // 64 bytes, which is why request 9's answer reports length 64.
    const std::string image = File("image.bin", std::string(64, '\x5A'));
    // Rows depend on the ones before them: the first info has device null, and every later answer
    // carries device 1. Request 4's i2c read is refused until request 5 configures I2C, and 6 and
    // 7 then use that configuration. After the refused "device 7", request 13 still runs on device
    // 1. Request 15 reads back the 4096 set by request 14, and request 16 is refused because of
    // that size.
    const std::vector<Exchange> session = {
        {R"({"id": 1, "args": ["info"]})",
         {{"id", 1},
          {"device", nullptr},
          {"ok", true},
          {"ic_type", "SIM100"},
          {"release", "01.00"},
          {"vid", 0x1209},
          {"pid", 1},
          {"flash_size", 65536},
          {"exit", 0}}},
        {R"({"args": ["device", "1"], "id": {"any": [true]}})",
         {{"id", {{"any", {true}}}}, {"device", 1}, {"ok", true}, {"exit", 0}}},
        {R"({"id": "w", "args": ["asic", "write", "--from", ")" + table + R"("]})",
         {{"id", "w"}, {"device", 1}, {"ok", true}, {"exit", 0}}},
        {R"({"id": 2, "args": ["asic", "read", "40", "2"]})",
         {{"id", 2}, {"device", 1}, {"ok", true}, {"address", 0x40}, {"bytes", {0x11, 0x22}}, {"exit", 0}}},
        {R"({"id": 3, "args": ["asic", "read", "40", "--expect", "12"]})",
         {{"id", 3},
          {"device", 1},
          {"ok", false},
          {"error", "asic read: not as expected: 0040: read 11, expected 12"},
          {"address", 0x40},
          {"bytes", {0x11}},
          {"mismatches", {{{"address", 0x40}, {"read", 0x11}, {"expected", 0x12}}}},
          {"exit", 1}}},
        // The I2C configuration lasts from one request to the next.
        {R"({"id": 4, "args": ["i2c", "read", "0"]})",
         Refusal(4, "i2c read: needs --slave and --param, or an i2c config line before it")},
        {R"({"id": 5, "args": ["i2c", "config", "a0", "1"]})", {{"id", 5}, {"device", 1}, {"ok", true}, {"exit", 0}}},
        {R"({"id": 6, "args": ["i2c", "write", "10", "ab", "cd"]})",
         {{"id", 6}, {"device", 1}, {"ok", true}, {"exit", 0}}},
        {R"({"id": 7, "args": ["i2c", "read", "10", "2"]})",
         {{"id", 7}, {"device", 1}, {"ok", true}, {"address", 0x10}, {"bytes", {0xAB, 0xCD}}, {"exit", 0}}},
        {R"({"id": "odd", "args": ["i2c", "config", "51", "1", "-y"]})",
         {{"id", "odd"},
          {"device", 1},
          {"ok", true},
          {"warnings",
           {"SLAVE 51 is odd, as a 7-bit address may be: vnxcam takes the 8-bit bus address, the 7-bit one shifted "
            "left (51 as a 7-bit address is A2)"}},
          {"exit", 0}}},
        {R"({"id": 8, "args": ["flash", "erase", "--no-backup"]})",
         Refusal(8, "Erase the whole flash of device 1? Give --yes to confirm.")},
        {R"({"id": 9, "args": ["flash", "write", ")" + image + R"(", "--at", "100", "--no-verify", "--yes"]})",
         {{"id", 9},
          {"device", 1},
          {"ok", true},
          {"address", 0x100},
          {"length", 64},
          {"crc32", 246069321},
          {"erased", false},
          {"backup", Path("dev1.bin")},
          {"exit", 0}}},
        {R"({"id": 10, "args": ["flash", "protect", "off"]})", {{"id", 10}, {"device", 1}, {"ok", true}, {"exit", 0}}},
        {R"({"id": 11, "args": ["asic", "write", "0", "1"]})",
         {{"id", 11},
          {"device", 1},
          {"ok", false},
          {"error", "asic write: writing register 0000 failed"},
          {"exit", 1}}},
        {R"({"id": 12, "args": ["device", "7"]})",
         {{"id", 12}, {"device", 7}, {"ok", false}, {"error", "device: the library refused device 7"}, {"exit", 1}}},
        {R"({"id": 13, "args": ["asic", "read", "40"]})",
         {{"id", 13}, {"device", 1}, {"ok", true}, {"address", 0x40}, {"bytes", {0x11}}, {"exit", 0}}},
        {R"({"id": 14, "args": ["flash", "size", "4096"]})",
         {{"id", 14}, {"device", 1}, {"ok", true}, {"flash_size", 4096}, {"exit", 0}}},
        {R"({"id": 15, "args": ["flash", "size"]})",
         {{"id", 15}, {"device", 1}, {"ok", true}, {"flash_size", 4096}, {"exit", 0}}},
        {R"({"id": 16, "args": ["flash", "erase", "--yes"]})",
         Refusal(
             16,
             "flash erase: after flash size in this script, the erase takes the whole chip but the backup only what "
             "the size covers; give --no-backup")},
    };
    // One request per line, each ended with "\n", all in a single standard input.
    std::string input;
    for (const Exchange& exchange : session) input += exchange.request + "\n";
    // The backup is named for the device; the test's folder holds it.
    const std::string backup = Path("dev1.bin");
    // 11 is the length of "--no-verify", which only request 9 holds; the inserted text closes that
    // JSON string and adds the words "--backup" and the path, and the row's original closing quote
    // then ends the path.
    input.replace(input.find("--no-verify"), 11, "--no-verify\", \"--backup\", \"" + backup);
    const CliResult result = Vnxcam({"serve"}, input);
    // Status 0 even though some answers carry exit 1 or 2: a request's failure stays in its own
    // answer line.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "") << "messages only with --verbose";
    const std::vector<json> answers = Answers(result.out);
    // ASSERT, not EXPECT, so the indexed loop below never reads past the end of answers.
    ASSERT_EQ(answers.size(), session.size()) << result.out;
    for (std::size_t i = 0; i < session.size(); ++i) EXPECT_EQ(answers[i], session[i].answer) << session[i].request;
    // Initialization comes first and shutdown last, and a single kInit for all 19 requests shows
    // they shared one library session.
    EXPECT_EQ(result.calls.front(), kInit);
    EXPECT_EQ(result.calls.back(), kUninit);
    EXPECT_EQ(std::count(result.calls.begin(), result.calls.end(), kInit), 1) << "one session";
}

// Each line that is no request gets its refusal, and the session goes on
// to the info request after it.
TEST_F(CliTest, ServeRefusesBadLinesAndGoesOn) {
    // Written without spaces; good below is its answer, with id 0 and no device selected yet.
    const std::string info = R"({"id":0,"args":["info"]})";
    // info is 24 characters, so 1048552 spaces bring this line to exactly 1048576 bytes, the
    // longest still taken; the "longest + x" case is one byte over.
    const std::string longest = info + std::string(kLongLine - info.size(), ' ');
    struct BadLine {
        std::string line;
        json answer;
    };
    // The id is kept whenever it can be read: "junk" and an array give null, while trailing text
    // after a complete object still yields id 1, and an overlong line still yields id 0 from its
    // start. The "s" suffix keeps the embedded NUL inside the std::string. In the nesting rows the
    // prefix is 15 characters, so the 128th '[' sits at column 15 + 128 = 143; counting the outer
    // object, that bracket is level 129, which is over the limit of 128.
    const std::vector<BadLine> cases = {
        {"junk", Refusal(nullptr,
                         "the request is not JSON: parse error at line 1, column 1: syntax error while "
                         "parsing value - invalid literal; last read: 'j'")},
        {"", Refusal(nullptr,
                     "the request is not JSON: parse error at line 1, column 1: syntax error while parsing "
                     "value - unexpected end of input; expected '[', '{', or a literal")},
        {R"({"id": 1, "args": ["info"]} x)",
         Refusal(1,
                 "the request is not JSON: parse error at line 1, column 29: syntax error while parsing "
                 "value - invalid literal; last read: '\"info\"]} x'; expected end of input")},
        {"{\"id\": 1, \"args\": [\"\xFF\"]}",
         Refusal(1,
                 "the request is not JSON: parse error at line 1, column 21: syntax error while parsing "
                 "value - invalid string: ill-formed UTF-8 byte; last read: '\"\xEF\xBF\xBD'")},
        {R"([1, 2])", Refusal(nullptr, "the request is not a JSON object")},
        {R"({"id": 2})", Refusal(2, "the request has no \"args\", the list of a command's words")},
        {R"({"id": 3, "args": "asic read 0 1"})",
         Refusal(3, "\"args\" is a string, not the list of a command's words: [\"asic\", \"read\", \"20\"]")},
        {R"({"id": 4, "args": ["asic", 20]})", Refusal(4, "\"args\" word 2 is a number, not a string")},
        {"{\"id\": 4,\0 \"args\": [\"info\"]}"s,
         Refusal(4, "the request holds a NUL byte at column 10; JSON has none, and a string writes one as \\u0000")},
        {R"({"id": 4, "args": ["\ud800"]})",
         Refusal(4,
                 "the request is not JSON: parse error at line 1, column 27: syntax error while parsing value - "
                 "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: "
                 "'\"\\ud800\"'")},
        // Nesting is refused before anything parses the line, at any depth.
        {R"({"id": 4, "x": )" + Nested(60000) + R"(, "args": ["info"]})",
         Refusal(4, "the request nests arrays and objects deeper than 128 levels (at column 143)")},
        {R"({"id": 4, "x": )" + Nested(128) + R"(, "args": ["info"]})",
         Refusal(4, "the request nests arrays and objects deeper than 128 levels (at column 143)")},
        {R"({"id": 5, "args": []})",
         Refusal(5, "a command is needed: info, asic, sensor, i2c, flash, device or delay")},
        {R"({"id": 6, "args": ["run", "x.txt"]})",
         Refusal(6, "'run' is not a command: info, asic, sensor, i2c, flash, device or delay")},
        {R"({"id": 7, "args": ["asic", "read", "zz"]})", Refusal(7, "ADDR: 'zz' is not a hexadecimal number")},
        {R"({"id": 8, "args": ["--json", "info"]})", Refusal(8, "The following argument was not expected: --json")},
        {R"({"id": 9, "args": ["asic", "write", "--from", "-"]})",
         Refusal(9, "--from -: standard input already holds the requests")},
        {R"({"id": 10, "args": ["flash", "read", "-"]})",
         Refusal(10, "flash read: FILE - (standard output) holds the answers to the requests; name a file")},
        {R"({"id": 11, "args": ["asic", "read", "0", "--help"]})", Refusal(11, "--help is no script command")},
        {longest + "x", Refusal(0, "the request line is longer than 1 MiB (1048576 bytes); it was not read")},
        {std::string(3 * kLongLine, '{'),
         Refusal(nullptr, "the request line is longer than 1 MiB (1048576 bytes); it was not read")},
    };
    // What both following info requests must answer after any bad line.
    const json good = {
        {"id", 0},  {"device", nullptr},   {"ok", true}, {"ic_type", "SIM100"}, {"release", "01.00"}, {"vid", 0x1209},
        {"pid", 1}, {"flash_size", 65536}, {"exit", 0}};
    for (const BadLine& c : cases) {
        // Each case starts from a fresh fixture, so neither the answers nor the call log of one
        // row spill into the next.
        Restart();
        // After the bad line come info ended with "\r\n" and the line of exactly the limit; both
        // must be answered with good, so a CR before the line end is accepted and a line at the
        // limit is still run.
        const CliResult result = Vnxcam({"serve"}, c.line + "\n" + info + "\r\n" + longest + "\n");
        // Only 60 characters of the line go into failure messages, since some lines are megabytes
        // long.
        const std::string row = c.line.substr(0, 60);
        EXPECT_EQ(result.status, 0) << row;
        EXPECT_EQ(Answers(result.out), (std::vector<json>{c.answer, good, good})) << row;
        // Two identical runs of the four info calls, one for each good request; the bad line makes
        // no library call at all.
        EXPECT_EQ(result.calls, Session({"VNX_GetICType([53 49 4D 31 30 30 00]) = 1", "VNX_GetBcdDevice(0x100) = 1",
                                         "VNX_GetPIDVID(0x1209, 0x1) = 1", "VNX_GetFlashSize() = 65536",
                                         "VNX_GetICType([53 49 4D 31 30 30 00]) = 1", "VNX_GetBcdDevice(0x100) = 1",
                                         "VNX_GetPIDVID(0x1209, 0x1) = 1", "VNX_GetFlashSize() = 65536"}))
            << row;
    }
}

// How the session ends: its exit status, its last answer, what standard
// error says, and the library shut down whatever happened.
TEST_F(CliTest, ServeEndsTheSessionCleanly) {
    struct Ending {
        std::string name;
        std::vector<std::string> arguments;
        std::string input;
        Streams streams;
        int interruptAt;  // the check of an interruption from which on one is seen; -1 never
        int status;
        std::vector<json> answers;
        std::string err;
    };
    const std::string read = R"({"id": 1, "args": ["asic", "read", "0", "4"]})";
    const json answer = {{"id", 1},      {"device", nullptr},           {"ok", true},
                         {"address", 0}, {"bytes", {0x56, 0x58, 1, 0}}, {"exit", 0}};
    // An outLimit of 0 in the streams makes writing the first answer fail; that row expects status
    // 1, no answers and the "cannot write" message.
    Streams closed;
    closed.outLimit = 0;
    // With these streams an interruption ends with status 143 and is reported as SIGTERM, as the
    // rows that use term expect.
    Streams term;
    term.interruptStatus = 143;
    term.interruptName = "SIGTERM";
    // A last request without its line end still runs, but a partial line that is not a whole
    // object is refused while the status stays 0. A stop request is answered itself and ends the
    // session with 130, so a read after it gets no answer. During delay 60000 it cuts the delay
    // short, and the delay's answer comes first. interruptAt chooses the moment: 8 cuts into the
    // partial line, 7 falls between the two reads, and 3 falls inside the read, whose answer then
    // holds empty bytes.
    const std::vector<Ending> endings = {
        {"end of input", {"serve"}, read + "\n", {}, -1, 0, {answer}, ""},
        {"nothing at all", {"serve"}, "", {}, -1, 0, {}, ""},
        {"a whole request without its line end", {"serve"}, read + "\n" + read, {}, -1, 0, {answer, answer}, ""},
        {"in the middle of a line",
         {"serve"},
         read + "\n" + R"({"id": 2, "args": ["asic")",
         {},
         -1,
         0,
         {answer, Refusal(2, "the input ended in the middle of a request line; it was not run")},
         ""},
        {"a line cut short by an interruption",
         {"serve"},
         read + "\n" + R"({"id": 2, "args": ["asic")",
         term,
         8,
         143,
         {answer, {{"id", 2}, {"device", nullptr}, {"ok", false}, {"error", "interrupted by SIGTERM"}, {"exit", 143}}},
         "vnxcam: interrupted by SIGTERM\n"},
        {"a stop request while none runs",
         {"serve"},
         R"({"id": "s", "args": ["stop"]})"
         "\n" +
             read + "\n",
         {},
         -1,
         130,
         {{{"id", "s"}, {"device", nullptr}, {"ok", true}, {"exit", 0}}},
         "vnxcam: interrupted by a stop request\n"},
        {"a stop request while a command runs",
         {"serve"},
         R"({"id": 1, "args": ["delay", "60000"]})"
         "\n"
         R"({"id": "s", "args": ["stop"]})"
         "\n" +
             read + "\n",
         {},
         -1,
         130,
         {{{"id", 1}, {"device", nullptr}, {"ok", false}, {"error", "interrupted by a stop request"}, {"exit", 130}},
          {{"id", "s"}, {"device", nullptr}, {"ok", true}, {"exit", 0}}},
         "vnxcam: interrupted by a stop request\n"},
        {"closed output",
         {"serve"},
         read + "\n" + read + "\n",
         closed,
         -1,
         1,
         {},
         "vnxcam: cannot write to standard output\n"},
        {"interrupted between requests",
         {"serve"},
         read + "\n" + read + "\n",
         term,
         7,
         143,
         {answer},
         "vnxcam: interrupted by SIGTERM\n"},
        {"interrupted during a request",
         {"serve"},
         read + "\n",
         term,
         3,
         143,
         {{{"id", 1},
           {"device", nullptr},
           {"ok", false},
           {"error", "interrupted by SIGTERM"},
           {"exit", 143},
           {"address", 0},
           {"bytes", json::array()}}},
         "vnxcam: interrupted by SIGTERM\n"},
        {"verbose",
         {"serve", "--verbose"},
         R"({"id": 1, "args": ["asic", "read", "zz"]})"
         "\n"
         R"({"id": 2, "args": ["asic", "write", "0", "1"]})"
         "\n",
         {},
         -1,
         0,
         {Refusal(1, "ADDR: 'zz' is not a hexadecimal number"),
          {{"id", 2},
           {"device", nullptr},
           {"ok", false},
           {"error", "asic write: writing register 0000 failed"},
           {"exit", 1}}},
         "vnxcam: ADDR: 'zz' is not a hexadecimal number\nvnxcam: asic write: writing register 0000 failed\n"},
    };
    for (const Ending& e : endings) {
        Restart();
        // Set after Restart, so these streams are the ones in force for this row's run.
        m_streams = e.streams;
        int checks = 0;
        const CliResult result =
            Vnxcam(e.arguments, e.input, {}, [&] { return e.interruptAt >= 0 && ++checks >= e.interruptAt; });
        EXPECT_EQ(result.status, e.status) << e.name;
        EXPECT_EQ(Answers(result.out), e.answers) << e.name;
        EXPECT_EQ(result.err, e.err) << e.name;
        // front() and back() on an empty vector are undefined, so an empty log stops this row
        // here.
        ASSERT_FALSE(result.calls.empty()) << e.name;
        EXPECT_EQ(result.calls.front(), kInit) << e.name;
        // Whatever ended the session, whether interruption, stop, closed output or end of input,
        // the library is shut down last.
        EXPECT_EQ(result.calls.back(), kUninit) << e.name;
    }
}

// The id comes back as the request wrote it, whatever JSON value it is;
// the last one counts, as for any member.
TEST_F(CliTest, ServeEchoesTheIdAsWritten) {
    // Each pair is the id as written in the request and the text expected back. An integer past 64
    // bits, "-0" and "1.50" keep their spelling. The spaces around the string are dropped, but its
    // escapes stay. In the last row, id appears a second time under an escaped key, so the later
    // value, false, is echoed.
    const std::vector<std::pair<std::string, std::string>> ids = {
        {"12345678901234567890123", "12345678901234567890123"},
        {"-0", "-0"},
        {"1.50", "1.50"},
        {" \"\\u00e9\\\"\" ", "\"\\u00e9\\\"\""},
        {"[1, {\"a\": null}]", "[1, {\"a\": null}]"},
        {Nested(126), Nested(126)},
        {"true", "true"},
        {"null", "null"},
        {"1, \"\\u0069d\": false", "false"},
    };
    for (const auto& [written, echoed] : ids) {
        Restart();
        // version is enough for an answer that goes through the whole request path; it needs no
        // device.
        const CliResult result = Vnxcam({"serve"}, "{\"id\":" + written + ", \"args\": [\"version\"]}\n");
        // A raw text prefix, not parsed JSON, so the id's exact characters are checked and so is
        // its place ahead of device, ok, program and version.
        const std::string start = "{\"id\":" + echoed + R"(,"device":null,"ok":true,"program":"vnxcam","version":")";
        EXPECT_EQ(result.out.substr(0, start.size()), start) << written;
        const json answer = json::parse(result.out);
        EXPECT_EQ(answer["platform"], "posix");
        // find_first_not_of returns npos only when the version holds nothing but digits and dots.
        EXPECT_EQ(answer["version"].get<std::string>().find_first_not_of("0123456789."), std::string::npos);
    }
}

// The same words again run again, on the device selected then.
TEST_F(CliTest, ServeRunsRepeatedRequestsAfresh) {
    // Two devices, so requests 2 and 5 can switch between them.
    sim::SetDevices(2);
    // The same "asic read 40" words come twice, once on device 1 and once on device 0, after
    // different values were written there.
    const std::string requests = R"({"id": 1, "args": ["asic", "write", "40", "11"]})"
                                 "\n"
                                 R"({"id": 2, "args": ["device", "1"]})"
                                 "\n"
                                 R"({"id": 3, "args": ["asic", "write", "40", "22"]})"
                                 "\n"
                                 R"({"id": 4, "args": ["asic", "read", "40"]})"
                                 "\n"
                                 R"({"id": 5, "args": ["device", "0"]})"
                                 "\n"
                                 R"({"id": 6, "args": ["asic", "read", "40"]})"
                                 "\n";
    const CliResult result = Vnxcam({"serve"}, requests);
    const std::vector<json> answers = Answers(result.out);
    ASSERT_EQ(answers.size(), 6u) << result.out;
    // Index 3 is request 4, which reads 22 written on device 1, while index 5 is request 6, which
    // reads the 11 written earlier on device 0, so each device kept its own register and the
    // repeated words were not answered from an earlier run.
    EXPECT_EQ(answers[3]["bytes"], json({0x22}));
    EXPECT_EQ(answers[5]["bytes"], json({0x11}));
    // Each of the two reads reached the library exactly once.
    EXPECT_EQ(std::count(result.calls.begin(), result.calls.end(), "VNX_ReadASICRegister(0x40, [22]) = 1"), 1);
    EXPECT_EQ(std::count(result.calls.begin(), result.calls.end(), "VNX_ReadASICRegister(0x40, [11]) = 1"), 1);
}

// An interrupted write's answer has the fields of any failed write.
TEST_F(CliTest, ServeAnswersAnInterruptedWriteInFull) {
    const std::string image = File("image.bin", std::string(4096, '\x5A'));
    // The predicate reports an interruption once the simulator's log holds ten VNX_WriteFlash
    // calls; rfind(prefix, 0) == 0 is a starts-with test.
    const CliResult result = Vnxcam(
        {"serve"},
        R"({"id": 1, "args": ["flash", "write", ")" + image + R"(", "--backup", ")" + Path("b.bin") + R"(", "--yes"]})"
                                                                                                        "\n",
        {}, [] {
            const std::vector<std::string> log = sim::CallLog();
            return std::count_if(log.begin(), log.end(), [](const std::string& call) {
                       return call.rfind("VNX_WriteFlash(", 0) == 0;
                   }) >= 10;
        });
    // No Streams are set in this test, so the interruption ends with status 130 and not SIGTERM's
    // 143.
    EXPECT_EQ(result.status, 130);
    const std::vector<json> answers = Answers(result.out);
    ASSERT_EQ(answers.size(), 1u) << result.out;
    EXPECT_EQ(answers[0], json({{"id", 1},
                                {"device", nullptr},
                                {"ok", false},
                                {"error", "interrupted; the module is partly written, up to 0x280; the backup is " +
                                              Path("b.bin") + " (vnxcam flash write " + Path("b.bin") +
                                              " --yes restores it)"},
                                {"address", 0},
                                {"length", 4096},
                                {"crc32", answers[0]["crc32"]},
                                {"erased", false},
                                {"backup", Path("b.bin")},
                                {"exit", 130}}));
    // end()[-2] is the call before the last one: write protection is switched back on even after
    // the interruption.
    EXPECT_EQ(result.calls.end()[-2], "VNX_SetWriteProtect(0x1) = 1");
}

// Options that serve refuses end with status 2 before any request runs, while library failures
// around the session end with status 1.
TEST_F(CliTest, ServeRefusesWhatNoSessionCanTake) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> failing;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"--devices", "all", "serve"},
         {},
         2,
         "vnxcam: serve: --devices cannot be used; a device N request selects a device\n"},
        {{"--yes", "serve"}, {}, 2, "vnxcam: serve: --yes goes into each request's args\n"},
        {{"serve", "info"}, {}, 2, "vnxcam: The following argument was not expected: info\n"},
        {{"serve"}, {"VNX_Initialize"}, 1, "vnxcam: the camera library did not initialize\n"},
        {{"--device", "3", "serve"}, {}, 1, "vnxcam: the library refused device 3\n"},
        {{"serve"}, {"VNX_UnInitialize"}, 1, "vnxcam: the camera library did not uninitialize\n"},
    };
    for (const Case& c : cases) {
        Restart();
        // Each listed simulator function is made to fail for this row only, since Restart comes
        // first.
        for (const std::string& function : c.failing) sim::Fail(function);
        // One harmless request, so any error comes from the options or the library session and not
        // from the request itself.
        const CliResult result = Vnxcam(c.arguments, R"({"id": 1, "args": ["device", "0"]})"
                                                     "\n");
        const std::string row = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.status, c.status) << row;
        EXPECT_EQ(result.err, c.err) << row;
    }
}

}  // namespace
