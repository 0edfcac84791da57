// vnxcam serve's own cost per request: requests of "asic read 20" through
// the whole session in-process (reading the line, JSON, the script line
// checks, the answer) against the same bare VNX_ReadASICRegister calls, both
// answered by the simulator. Plain C++ so that it runs natively and as a
// Windows program under Wine alike. Prints the medians of 9 runs in ns.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/program/run.h"
#include "device/VnxCamLib.h"

namespace {

constexpr int kRequests = 2000;
constexpr int kRuns = 9;

double MedianNanosecondsPerRequest(const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
        times.push_back(spent.count() / kRequests);
    }
    std::sort(times.begin(), times.end());
    return times[kRuns / 2];
}

void BareCalls() {
    VNX_Initialize();
    std::uint8_t value = 0;
    for (int i = 0; i < kRequests; ++i) {
        VNX_ReadASICRegister(0x20, &value);
        if (value != 0) std::puts("unexpected register value");
    }
    VNX_UnInitialize();
}

std::string Requests() {
    std::string input;
    for (int i = 0; i < kRequests; ++i)
        input += "{\"id\": " + std::to_string(i) + ", \"args\": [\"asic\", \"read\", \"20\"]}\n";
    return input;
}

void Served(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out, err;
    vnxcam::Io io{in, out, err};
    if (vnxcam::Run({"serve"}, io) != 0 || out.str().find("\"exit\":0}") == std::string::npos)
        std::puts("vnxcam serve failed");
}

}  // namespace

int main() {
    const std::string input = Requests();
    const double bare = MedianNanosecondsPerRequest(BareCalls);
    const double served = MedianNanosecondsPerRequest([&] { Served(input); });
    std::printf("bare call %.0f ns, request %.0f ns: %.0f ns per request of its own\n", bare, served, served - bare);
    return 0;
}
