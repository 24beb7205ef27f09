/*
 * Tests the virtual serial ports, which are links in a per-user folder that name terminal devices.
 * They are read back in two ways: through the SetupAPI device enumeration and through
 * winapi::listSerialDevices. The VirtualPortTest fixture registers ports with addLink and
 * removeLink, PseudoTerminal supplies real terminal devices, and comNumberOf gives the COM number
 * a device got. The checks cover the friendly-name format, buffer and structure-size checks,
 * stable and remembered COM numbers, rejecting dangling, non-terminal and stale links, and
 * refusing folders that others could write. RegisteringProcess forks a second program that holds a
 * registration's lock, so a stale link can be made by killing it with SIGKILL.
 */
#include "VirtualPortFixture.h"

#include <setupapi.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

using kerneltest::PseudoTerminal;
using kerneltest::VirtualPortTest;
using kerneltest::zeroExtended;

namespace {

// Every friendly name of the present devices, read the way the port list does.
std::vector<std::u16string> friendlyNames(DWORD cbSize = 28) {
    // Enumerates every present device of every class, with cbSize taken from the caller so each
    // structure size can be tried. Devices whose friendly-name read fails are skipped, not
    // reported.
    std::vector<std::u16string> names;
    HDEVINFO set =
        SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    EXPECT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA data = {};
    data.cbSize = cbSize;
    DWORD i = 0;
    // The loop ends on the first failed enumeration. The check below requires that failure to be
    // ERROR_NO_MORE_ITEMS, so a refused cbSize shows up as a failed expectation rather than an
    // empty list.
    for (; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
        BYTE buf[400];
        if (SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_FRIENDLYNAME, nullptr, buf,
                                              sizeof buf, nullptr))
            names.emplace_back(reinterpret_cast<const char16_t*>(buf));
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    return names;
}

bool contains(const std::vector<std::u16string>& names, const std::u16string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The descriptions of the virtual ports listed now.
std::vector<std::string> virtualNames() {
    std::vector<std::string> names;
    // Only entries flagged isVirtual count, and their description is the name the link was
    // registered under.
    for (const auto& d : winapi::listSerialDevices())
        if (d.isVirtual) names.push_back(d.description);
    return names;
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat, not stat, so a dangling symbolic link still counts as existing: the tests need the
    // link itself gone, not just its target.
    return lstat(path.c_str(), &st) == 0;
}

// Another program that registers a port the way every program must (the
// lock first, then the link) and then runs until it is killed.
class RegisteringProcess {
  public:
    // The child opens the lock, takes an exclusive non-blocking flock, makes the link, then writes
    // one byte and pauses forever holding the lock. Any failure makes it exit without writing, so
    // registered_ is true only if fork succeeded and the byte arrived.
    RegisteringProcess(const std::string& link, const std::string& device) {
        const std::string lock = link + ".lock";
        int ready[2];
        // If pipe fails, pid_ stays -1, registered_ stays false and kill() does nothing.
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
                symlink(device.c_str(), link.c_str()) != 0)
                _exit(1);
            if (write(ready[1], "r", 1) != 1) _exit(1);
            for (;;)
                pause();
        }
        // The parent must close its write end; otherwise a child that exits early would leave read
        // blocked forever instead of seeing end of file.
        close(ready[1]);
        char byte = 0;
        // With a failed fork, pid_ is -1 and the && skips the read.
        registered_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~RegisteringProcess() { kill(); }
    bool registered() const { return registered_; }
    // SIGKILL gives the child no chance to remove its link or lock file, which is the stale state
    // the tests need. waitpid reaps it, and setting pid_ to -1 makes the destructor's call a
    // no-op.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    bool registered_ = false;
};

} // namespace

TEST_F(VirtualPortTest, VirtualPortIsListedWithItsComNumber) {
    PseudoTerminal pty;
    ASSERT_FALSE(pty.slave.empty());
    addLink("GPS Simulator", pty.slave);
    int n = comNumberOf(pty.slave);
    // Virtual ports get numbers from 3 up.
    ASSERT_GE(n, 3);
    std::u16string expected = u"GPS Simulator " + zeroExtended(pty.slave) + u" (COM" +
                              zeroExtended(std::to_string(n)) + u")";
    // Both structure sizes must give the same name, in the form "<description> <device> (COM<n>)".
    EXPECT_TRUE(contains(friendlyNames(28), expected));
    EXPECT_TRUE(contains(friendlyNames(sizeof(SP_DEVINFO_DATA)), expected));
    EXPECT_EQ(winapi::devicePathForComPort(n), pty.slave);
}

TEST_F(VirtualPortTest, PropertyBufferAndStructureSizeAreChecked) {
    PseudoTerminal pty;
    addLink("Short", pty.slave);
    HDEVINFO set =
        SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA data = {};
    // A cbSize of 20 is refused with ERROR_INVALID_PARAMETER before any device is returned.
    data.cbSize = 20;
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    data.cbSize = 28;
    DWORD count = 0;
    while (SetupDiEnumDeviceInfo(set, count, &data))
        ++count;
    ASSERT_GE(count, 1u);
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, count - 1, &data)); // the virtual port comes last

    std::u16string expected = u"Short " + zeroExtended(pty.slave) + u" (COM" +
                              zeroExtended(std::to_string(comNumberOf(pty.slave))) + u")";
    DWORD required = 0, type = 0;
    BYTE small[8];
    // The 8-byte buffer is too small. required still reports the full size in bytes including the
    // terminating null: a 30-character name needs (30 + 1) * 2 = 62.
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_FRIENDLYNAME, &type, small,
                                                   sizeof small, &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(required, (expected.size() + 1) * 2);
    std::vector<BYTE> exact(required);
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_FRIENDLYNAME, &type,
                                                  exact.data(), required, &required));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(exact.data())), expected);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The virtual port has a friendly name but no hardware ID property.
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &data, SPDRP_HARDWAREID, nullptr,
                                                   exact.data(), required, nullptr));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    // Once destroyed, the list handle is no longer valid, so destroying it again fails.
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(VirtualPortTest, ComNumbersAreStableAndRemembered) {
    PseudoTerminal ptyA, ptyB, ptyC;
    std::string a = ptyA.slave, b = ptyB.slave, c = ptyC.slave;
    addLink("A", a);
    addLink("B", b);
    int na = comNumberOf(a), nb = comNumberOf(b);
    EXPECT_GE(na, 3);
    EXPECT_GE(nb, 3);
    EXPECT_NE(na, nb);
    // Asking again gives the same number, not a fresh one.
    EXPECT_EQ(comNumberOf(a), na);

    // A gone and C new: C must not take A's number, and A gets its own back.
    removeLink("A");
    addLink("C", c);
    int nc = comNumberOf(c);
    EXPECT_NE(nc, na);
    EXPECT_NE(nc, nb);
    addLink("A", a);
    EXPECT_EQ(comNumberOf(a), na);
    EXPECT_EQ(comNumberOf(b), nb);
    // The assignments persist in a map file under the configuration folder the fixture sets up.
    std::ifstream map(dir_.path() + "/config/starvane/comports");
    EXPECT_TRUE(map.good());
}

TEST_F(VirtualPortTest, UnwritableMapStillGivesDistinctRepeatableNumbers) {
    std::string notAFolder = makeFile("config-file");
    // XDG_CONFIG_HOME names a regular file, so the map folder cannot be created. Numbers must
    // still be unique within one listing (set size equals list size) and equal across two
    // listings.
    kerneltest::ScopedEnv config("XDG_CONFIG_HOME", notAFolder.c_str());
    std::set<int> numbers;
    std::vector<std::string> targets;
    PseudoTerminal ptys[8];
    for (int i = 0; i < 8; ++i) {
        targets.push_back(ptys[i].slave);
        addLink("Port " + std::to_string(i), targets.back());
    }
    auto first = winapi::listSerialDevices();
    for (const auto& d : first)
        numbers.insert(d.comNumber);
    EXPECT_EQ(numbers.size(), first.size());
    auto second = winapi::listSerialDevices();
    for (const auto& t : targets) {
        ASSERT_NE(find(first, t), nullptr);
        EXPECT_GE(find(first, t)->comNumber, 3);
        EXPECT_EQ(find(first, t)->comNumber, find(second, t)->comNumber);
    }
}

TEST_F(VirtualPortTest, DanglingLinksAreNotListed) {
    // The link target does not exist, so no device may carry this description.
    addLink("Gone", dir_.path() + "/no-such-device");
    for (const auto& d : winapi::listSerialDevices())
        EXPECT_NE(d.description, "Gone");
}

TEST_F(VirtualPortTest, FriendlyNameKeepsThePortNameFindable) {
    PseudoTerminal pty;
    std::string target = pty.slave;
    // The description holds a colon, a fake "(COM9)" and 230 padding characters, all of which the
    // friendly name must shed or cut.
    addLink("Rx: model (COM9) " + std::string(230, 'x'), target);
    auto list = winapi::listSerialDevices();
    const auto* d = find(list, target);
    ASSERT_NE(d, nullptr);
    std::u16string name = d->friendlyName();
    EXPECT_LE(name.size(), 199u);
    std::u16string tail = u" (COM" + zeroExtended(std::to_string(d->comNumber)) + u")";
    // The first "(COM" must be the real tail's: the tail starts with a space, hence the +1. Any
    // "(COM" left from the description would be found earlier.
    EXPECT_EQ(name.find(u"(COM"), name.size() - tail.size() + 1);
    EXPECT_EQ(name.find(u':'), std::u16string::npos);
    EXPECT_NE(name.find(zeroExtended(target)), std::u16string::npos);
}

// A registration lives as long as the program that holds its lock. A program
// killed with SIGKILL leaves its link behind, and the kernel gives the
// pseudo-terminal number to the next program: the stale link then names a
// live device that is someone else's.
TEST_F(VirtualPortTest, LinksWhoseLockNobodyHoldsAreStaleAndRemoved) {
    PseudoTerminal pty; // the device the stale links name, a new receiver's by now
    const std::string folder = winapi::virtualPortFolder();
    RegisteringProcess receiverA(folder + "/Receiver A", pty.slave);
    ASSERT_TRUE(receiverA.registered());
    // While the child lives and holds the lock, its link is listed.
    EXPECT_EQ(virtualNames(), std::vector<std::string>{"Receiver A"});

    receiverA.kill();
    // A link without any lock file is treated like one whose lock nobody holds.
    addBareLink("Receiver C", pty.slave); // no lock file at all: stale as well
    // Listing also deletes the stale links and their lock files, as the loop below checks.
    EXPECT_TRUE(virtualNames().empty());
    for (const char* left : {"Receiver A", "Receiver A.lock", "Receiver C", "Receiver C.lock"})
        EXPECT_FALSE(exists(folder + "/" + left)) << left;

    addLink("Receiver B", pty.slave);
    EXPECT_EQ(virtualNames(), std::vector<std::string>{"Receiver B"});
    // removeLink takes the lock file with it.
    removeLink("Receiver B");
    EXPECT_TRUE(virtualNames().empty());
    EXPECT_FALSE(exists(folder + "/Receiver B.lock"));
}

TEST_F(VirtualPortTest, OnlyLinksToTerminalDevicesAreListed) {
    PseudoTerminal pty;
    const std::string fifo = dir_.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    addLink("Regular file", makeFile("file"));
    addLink("FIFO", fifo);
    // /dev/null is a character device but not a terminal, so it is rejected along with the file,
    // FIFO and folder.
    addLink("Null device", "/dev/null");
    addLink("Folder", dir_.path());
    addLink("Pseudo-terminal", pty.slave);
    EXPECT_EQ(virtualNames(), std::vector<std::string>{"Pseudo-terminal"});
}

// Another local user could create the folder first and place links in it
// that name a terminal of theirs: ports are listed only from a folder, and a
// parent, that are real directories of the user's own that nobody else may
// write, and the reason is said once on standard error.
TEST_F(VirtualPortTest, PortsAreListedOnlyFromTheUsersOwnFolder) {
    PseudoTerminal pty;
    addLink("Receiver", pty.slave);
    ASSERT_EQ(virtualNames(), std::vector<std::string>{"Receiver"});
    const std::string folder = winapi::virtualPortFolder();
    const std::string parent = folder.substr(0, folder.rfind('/'));
    // Any uid other than the caller's will do, so the folder can be given away.
    const uid_t other = getuid() == 65534 ? 65533 : 65534;
    auto mode = [](const std::string& p, mode_t m) { return chmod(p.c_str(), m) == 0; };
    auto owner = [](const std::string& p, uid_t u) { return chown(p.c_str(), u, -1) == 0; };
    // Replaces the directory with a symbolic link to its renamed self, so the path still resolves
    // but is not a real directory. unlinked undoes this.
    auto linked = [](const std::string& p) {
        return rename(p.c_str(), (p + "-real").c_str()) == 0 &&
               symlink((p + "-real").c_str(), p.c_str()) == 0;
    };
    auto unlinked = [](const std::string& p) {
        return unlink(p.c_str()) == 0 && rename((p + "-real").c_str(), p.c_str()) == 0;
    };
    struct Case {
        const char* what;
        std::function<bool()> spoil, mend;
    };
    const Case cases[] = {
        {"folder group-writable", [&] { return mode(folder, 0770); },
         [&] { return mode(folder, 0700); }},
        {"folder writable by others", [&] { return mode(folder, 0703); },
         [&] { return mode(folder, 0700); }},
        {"parent group-writable", [&] { return mode(parent, 0730); },
         [&] { return mode(parent, 0700); }},
        {"folder owned by another user", [&] { return owner(folder, other); },
         [&] { return owner(folder, getuid()); }},
        {"parent owned by another user", [&] { return owner(parent, other); },
         [&] { return owner(parent, getuid()); }},
        {"folder a symbolic link", [&] { return linked(folder); },
         [&] { return unlinked(folder); }},
        {"parent a symbolic link", [&] { return linked(parent); },
         [&] { return unlinked(parent); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only chown to another user needs root. Without it the case is skipped, but only if the
        // failure is EPERM.
        if (!c.spoil()) {
            // Giving a folder away takes root.
            ASSERT_EQ(errno, EPERM);
            continue;
        }
        testing::internal::CaptureStderr();
        EXPECT_TRUE(virtualNames().empty());
        // Listing twice while expecting a single line checks that the reason is said once, not
        // once per listing.
        EXPECT_TRUE(virtualNames().empty());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("no virtual ports are listed"), std::string::npos) << said;
        // The only newline sits at the very end, so exactly one line was written.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "said once: " << said;
        ASSERT_TRUE(c.mend());
        // Refusing the folder must not delete the link: once mended, the port is listed again.
        EXPECT_EQ(virtualNames(), std::vector<std::string>{"Receiver"});
    }
}
