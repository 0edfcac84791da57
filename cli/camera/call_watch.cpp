#include "cli/camera/call_watch.h"

#include <atomic>
#include <ostream>

#include "device/trace_line.h"
#include "os/thread.h"

namespace vnxcam::watch {
namespace {

constexpr std::uint32_t kLookEveryMs = 50;
// An interrupt during a call that returns within this time was no wait.
constexpr std::uint32_t kWaitSaidAfterMs = 500;

// The call in progress: its number (0 for none) last, so that a look reads
// the rest once it sees the number. The watch times a call from when it
// first sees its number: a call takes no clock reading.
std::atomic<int> g_function{0};
std::atomic<std::uint32_t> g_first{0}, g_second{0};
std::atomic<int> g_arguments{0};
std::atomic<int> g_interruptsBefore{0};
std::atomic<std::uint64_t> g_call{0};
std::uint64_t g_calls = 0;  // the calls so far, on the calling thread
std::atomic<std::uint64_t> g_waitSaid{0};  // the call whose wait was said

std::function<std::string()> g_atStake;
Settings g_settings;
std::ostream* g_err = nullptr;

std::string CallText() {
    std::string text = vnx::FunctionName(static_cast<vnx::Function>(g_function.load()));
    const int count = g_arguments.load();
    text += "(";
    if (count > 0) text += vnx::trace::HexArgument(g_first.load());
    if (count > 1) text += ", " + vnx::trace::HexArgument(g_second.load());
    return text + ")";
}

void Say(const std::string& line) { *g_err << "vnxcam: " << line << std::endl; }

[[noreturn]] void EndNow(int status) {
    if (g_atStake) Say(g_atStake());
    os::EndProcessNow(status);
}

// One look at call, which has run for ranFor so far, interruptedFor after
// the first interrupt during it was seen (0: not yet).
void Look(std::uint64_t call, std::uint64_t ranFor, std::uint64_t interruptedFor) {
    if (call == 0 || g_call.load() != call) return;
    const int during = g_settings.interruptCount() - g_interruptsBefore.load();
    if (during >= 2) {
        Say("ended while the library had not returned from " + CallText());
        EndNow(g_settings.interruptStatus());
    }
    if (during >= 1 && interruptedFor >= kWaitSaidAfterMs && g_waitSaid.exchange(call) != call)
        Say("waiting for the library to return from " + CallText() + "; press Ctrl+C again to end vnxcam now");
    const std::uint64_t limit = std::uint64_t{g_settings.timeoutSeconds} * 1000;
    if (limit != 0 && ranFor > limit) {
        Say("the library has not returned from " + CallText() + " after " +
            std::to_string(g_settings.timeoutSeconds) + " s (--call-timeout)");
        EndNow(1);
    }
}

void Watch() {
    std::uint64_t seen = 0, since = 0, interruptSeen = 0;
    for (;; os::SleepMilliseconds(kLookEveryMs)) {
        const std::uint64_t call = g_call.load();
        const std::uint64_t now = os::MonotonicMilliseconds();
        if (call != seen) {
            seen = call;
            since = now;
            interruptSeen = 0;
        }
        const bool interrupted = g_settings.interruptCount() > g_interruptsBefore.load();
        if (interrupted && interruptSeen == 0) interruptSeen = now;
        Look(call, now - since, interruptSeen == 0 ? 0 : now - interruptSeen);
    }
}

}  // namespace

void Start(const Settings& settings, std::ostream& err) {
    g_settings = settings;
    g_err = &err;
    if (settings.timeoutSeconds != 0 && os::StartThread(Watch)) return;
    // Without a limit no thread watches: the thread the system runs the
    // interrupt on takes the look.
    if (settings.onInterrupt) settings.onInterrupt([] {
        const std::uint64_t call = g_call.load();
        if (g_settings.interruptCount() - g_interruptsBefore.load() < 2) os::SleepMilliseconds(kWaitSaidAfterMs);
        Look(call, 0, kWaitSaidAfterMs);
    });
}

void Begin(vnx::Function function, std::uint32_t first, std::uint32_t second, int count) {
    g_function.store(static_cast<int>(function), std::memory_order_relaxed);
    g_first.store(first, std::memory_order_relaxed);
    g_second.store(second, std::memory_order_relaxed);
    g_arguments.store(count, std::memory_order_relaxed);
    if (g_settings.interruptCount) g_interruptsBefore.store(g_settings.interruptCount(), std::memory_order_relaxed);
    g_call.store(++g_calls, std::memory_order_release);
}

void End() { g_call.store(0, std::memory_order_release); }

AtStake::AtStake(std::function<std::string()> text) { g_atStake = std::move(text); }
AtStake::~AtStake() { g_atStake = nullptr; }

}  // namespace vnxcam::watch
