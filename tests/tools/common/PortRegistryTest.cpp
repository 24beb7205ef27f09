#include "PortRegistry.h"
#include "Pty.h"
#include "StopSignals.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace tools;

namespace {

// XDG_RUNTIME_DIR pointed at a fresh folder for the test's duration.
struct PrivateRuntime {
    std::string dir;
    std::string old;
    bool hadOld;
    PrivateRuntime() {
        char tmpl[] = "/tmp/starvane-tooltest-XXXXXX";
        dir = mkdtemp(tmpl);
        const char* o = std::getenv("XDG_RUNTIME_DIR");
        hadOld = o != nullptr;
        if (o) old = o;
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    ~PrivateRuntime() {
        if (hadOld)
            setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::string cmd = "rm -rf '" + dir + "'";
        (void)std::system(cmd.c_str());
    }
};

std::string linkTarget(const std::string& link) {
    char buf[PATH_MAX];
    ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
}

} // namespace

TEST(ToolPort, RegistersThePtyAsAVirtualPort) {
    PrivateRuntime rt;
    Pty pty;
    std::string err;
    ASSERT_TRUE(pty.open(9600, &err)) << err;
    EXPECT_EQ(pty.slaveBaud(), 9600);
    {
        PortRegistry reg;
        ASSERT_TRUE(reg.registerPort("GPS sim/1", pty.slavePath(), &err)) << err;
        EXPECT_EQ(reg.linkPath(), rt.dir + "/starvane/ports/GPS sim-1");
        EXPECT_EQ(linkTarget(reg.linkPath()), pty.slavePath());
        struct stat st;
        ASSERT_EQ(stat((rt.dir + "/starvane/ports").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        // A second live device of the same name gets its own link.
        PortRegistry second;
        ASSERT_TRUE(second.registerPort("GPS sim/1", pty.slavePath(), &err));
        EXPECT_EQ(second.linkPath(), rt.dir + "/starvane/ports/GPS sim-1 2");
    }
    // Both links are gone with their owners.
    struct stat st;
    EXPECT_NE(lstat((rt.dir + "/starvane/ports/GPS sim-1").c_str(), &st), 0);
    EXPECT_NE(lstat((rt.dir + "/starvane/ports/GPS sim-1 2").c_str(), &st), 0);

    // A stale link (its device gone) is replaced.
    std::string stale = rt.dir + "/starvane/ports/Old";
    ASSERT_EQ(symlink("/dev/pts/does-not-exist", stale.c_str()), 0);
    PortRegistry reg;
    ASSERT_TRUE(reg.registerPort("Old", pty.slavePath(), &err));
    EXPECT_EQ(reg.linkPath(), stale);
    EXPECT_EQ(linkTarget(stale), pty.slavePath());
}

// The registration proves its tool alive: it holds the lock beside its
// link until it unregisters. A name ending in ".lock" would be another
// port's lock file, so it is changed.
TEST(ToolPort, HoldsTheLockBesideItsLinkWhileRegistered) {
    PrivateRuntime rt;
    Pty pty;
    std::string err;
    ASSERT_TRUE(pty.open(9600, &err)) << err;
    PortRegistry reg;
    ASSERT_TRUE(reg.registerPort("Bench.lock", pty.slavePath(), &err)) << err;
    EXPECT_EQ(reg.linkPath(), rt.dir + "/starvane/ports/Bench-lock");
    const std::string lock = reg.linkPath() + ".lock";
    int fd = ::open(lock.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    reg.unregister();
    struct stat st;
    EXPECT_NE(lstat(lock.c_str(), &st), 0);
    EXPECT_NE(lstat((rt.dir + "/starvane/ports/Bench-lock").c_str(), &st), 0);
    ::close(fd);
}

// Another local user may have made the folder first: the simulator refuses to
// register there and says why.
TEST(ToolPort, RefusesAFolderThatIsNotTheUsersOwn) {
    PrivateRuntime rt;
    Pty pty;
    std::string err;
    ASSERT_TRUE(pty.open(9600, &err)) << err;
    const std::string parent = rt.dir + "/starvane";
    const std::string elsewhere = rt.dir + "/elsewhere";
    struct Case {
        const char* reason;
        std::function<bool()> make;
    };
    const Case cases[] = {
        {"is writable by group or others",
         [&] { return mkdir(parent.c_str(), 0700) == 0 && chmod(parent.c_str(), 0770) == 0; }},
        {"is a symbolic link",
         [&] {
             return mkdir(elsewhere.c_str(), 0700) == 0 &&
                    symlink(elsewhere.c_str(), parent.c_str()) == 0;
         }},
        {"belongs to another user",
         [&] { return mkdir(parent.c_str(), 0700) == 0 && chown(parent.c_str(), 65534, -1) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::filesystem::remove_all(parent);
        std::filesystem::remove_all(elsewhere);
        if (!c.make()) {
            ASSERT_EQ(errno, EPERM); // giving a folder away takes root
            continue;
        }
        PortRegistry reg;
        err.clear();
        EXPECT_FALSE(reg.registerPort("GPS", pty.slavePath(), &err));
        EXPECT_NE(err.find(parent + " " + c.reason), std::string::npos) << err;
        EXPECT_TRUE(reg.linkPath().empty());
        struct stat st;
        EXPECT_NE(lstat((elsewhere + "/ports").c_str(), &st), 0);
    }
}

// What the program sets on its side of the line is visible to us.
TEST(ToolPort, SeesTheBaudRateTheProgramSets) {
    Pty pty;
    std::string err;
    ASSERT_TRUE(pty.open(9600, &err)) << err;
    int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t;
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    cfsetispeed(&t, B4800);
    cfsetospeed(&t, B4800);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
    EXPECT_EQ(pty.slaveBaud(), 4800);
    // And bytes pass unchanged both ways.
    EXPECT_EQ(pty.write("$A\r\n\x80", 5), 5u);
    char buf[16];
    usleep(20000);
    EXPECT_EQ(::read(fd, buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "$A\r\n\x80");
    ASSERT_EQ(::write(fd, "$B\r\n", 4), 4);
    usleep(20000);
    EXPECT_EQ(pty.read(buf, sizeof buf), 4);
    ::close(fd);
}

// The first stop signal only asks the tool to stop; a second ends it at once
// (as when it is stuck in a write) with status 130, and its links and locks
// go with it. The child only waits for signals after the fork: it is
// registered here, and the registration's paths are copied with it.
TEST(ToolPort, ASecondStopSignalEndsTheToolAndRemovesItsRegistration) {
    PrivateRuntime rt;
    Pty pty;
    std::string err;
    ASSERT_TRUE(pty.open(9600, &err)) << err;
    PortRegistry reg;
    ASSERT_TRUE(reg.registerPort("Stopped", pty.slavePath(), &err)) << err;
    const std::string link = reg.linkPath();
    int asked[2];
    ASSERT_EQ(pipe(asked), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The stop signals wait blocked except inside sigsuspend, so none
        // can come between looking at the flag and waiting.
        sigset_t stops, others;
        sigemptyset(&stops);
        sigaddset(&stops, SIGTERM);
        sigaddset(&stops, SIGINT);
        sigprocmask(SIG_BLOCK, &stops, &others);
        installStopSignals();
        ::close(asked[0]);
        if (::write(asked[1], "r", 1) != 1) _exit(1);
        for (bool told = false;;) {
            if (stopRequested() && !told) told = ::write(asked[1], "s", 1) == 1;
            sigsuspend(&others);
        }
    }
    ::close(asked[1]);
    struct Reaped { // a child left behind by a failed check is ended here
        pid_t pid;
        bool done = false;
        ~Reaped() {
            if (done) return;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaped{child};
    char c = 0;
    ASSERT_EQ(::read(asked[0], &c, 1), 1); // its handlers in place
    ASSERT_EQ(kill(child, SIGTERM), 0);
    ASSERT_EQ(::read(asked[0], &c, 1), 1); // asked to stop, still running
    struct stat st;
    EXPECT_EQ(lstat(link.c_str(), &st), 0);
    ASSERT_EQ(kill(child, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    reaped.done = true;
    ::close(asked[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(lstat(link.c_str(), &st), 0);
    EXPECT_NE(lstat((link + ".lock").c_str(), &st), 0);
}
