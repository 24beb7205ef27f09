// Another program holding a device open: `sleep` with its standard input on
// the device and no other descriptor of ours. With a master descriptor it
// also holds that end of the pseudo-terminal, as a program does that plays
// the receiver on the pair.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {

class HeldDevice {
  public:
    explicit HeldDevice(const std::string& device, int master = -1) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, device.c_str(), O_RDWR | O_NOCTTY, 0);
        if (master >= 0) posix_spawn_file_actions_adddup2(&actions, master, 3);
        posix_spawn_file_actions_addclosefrom_np(&actions, master >= 0 ? 4 : 3);
        char sleepName[] = "sleep";
        char seconds[] = "60";
        char* argv[] = {sleepName, seconds, nullptr};
        if (posix_spawnp(&pid_, "sleep", &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_GT(pid_, 0) << "cannot start sleep";
        // Bounded wait until the child has the device open.
        const std::string fd0 = "/proc/" + std::to_string(pid_) + "/fd/0";
        for (int i = 0; pid_ > 0 && i < 500 && !holds(fd0, device); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(pid_ > 0 && holds(fd0, device)) << "the holder never opened " << device;
    }
    ~HeldDevice() { release(); }
    void release() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    static bool holds(const std::string& link, const std::string& device) {
        char target[256];
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        return n > 0 && std::string(target, static_cast<size_t>(n)) == device;
    }
    pid_t pid_ = -1;
};

} // namespace testsupport
