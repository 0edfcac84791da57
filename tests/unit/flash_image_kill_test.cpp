// The flash image survives a kill at any moment: a child process rewrites
// it again and again, alternating two images, and is killed at random
// moments; the file then always holds one of the two, whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "simulator/flash_image.h"

namespace {

sim::FlashBytes Filled(std::uint8_t value) {
    sim::FlashBytes flash;
    flash.fill(value);
    return flash;
}

TEST(FlashImageKill, AKilledRewriteLeavesTheOldOrTheNewImageWhole) {
    const auto path = (std::filesystem::temp_directory_path() / ("vnxsim_kill_" + std::to_string(getpid()))).string();
    const sim::FlashBytes first = Filled(0xAA), second = Filled(0x55);
    ASSERT_TRUE(sim::SaveFlashImage(path, first));
    std::mt19937 random(12345);
    int killedWhileRunning = 0;
    for (int round = 0; round < 200; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (unsigned i = 0;; ++i) sim::SaveFlashImage(path, i % 2 ? first : second);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        killedWhileRunning += WIFSIGNALED(status) ? 1 : 0;
        sim::FlashBytes found{};
        ASSERT_EQ(sim::ReadFlashImage(path, found), sim::ImageRead::Loaded) << "round " << round;
        ASSERT_TRUE(found == first || found == second) << "round " << round << ": a torn image";
    }
    EXPECT_EQ(killedWhileRunning, 200);
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".new");
}

}  // namespace
