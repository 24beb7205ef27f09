#include "devices/VirtualPortFolder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace virtualports {

namespace {

// A lock whose file was removed or replaced between our open and our flock
// is taken again, a few times at most.
constexpr int kLockAttempts = 5;

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string parentOf(const std::string& dir) {
    size_t slash = dir.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : dir.substr(0, slash);
}

// One level of the folder: Private, Missing or Unsafe (with the reason).
FolderState checkLevel(const std::string& path, const struct stat* known, std::string* why) {
    struct stat st;
    if (known) {
        st = *known;
    } else if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return FolderState::Missing;
        *why = path + ": " + std::strerror(errno);
        return FolderState::Unsafe;
    }
    if (S_ISLNK(st.st_mode))
        *why = path + " is a symbolic link";
    else if (!S_ISDIR(st.st_mode))
        *why = path + " is not a directory";
    else if (st.st_uid != geteuid())
        *why = path + " belongs to another user";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        *why = path + " is writable by group or others";
    else
        return FolderState::Private;
    return FolderState::Unsafe;
}

// Pseudo-terminal slaves (which sysfs does not list) and every device of the
// tty class.
bool isTerminalDevice(dev_t rdev) {
    const unsigned maj = major(rdev);
    if (maj >= 136 && maj <= 143) return true;
    std::string sys =
        "/sys/dev/char/" + std::to_string(maj) + ":" + std::to_string(minor(rdev)) + "/subsystem";
    char target[PATH_MAX];
    ssize_t n = readlink(sys.c_str(), target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    return endsWith(target, "/tty");
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens (creating it if need be) and locks the lock file `name` in the
// folder `dirFd`. Returns the descriptor holding the lock, -1 when another
// open file holds it, -2 on error (errno set).
int takeLock(int dirFd, const std::string& name) {
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        int fd = openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return -2;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int err = errno;
            close(fd);
            if (err == EWOULDBLOCK) return -1;
            errno = err;
            return -2;
        }
        // The file may have been removed by the holder we waited for; a lock
        // on a file that is no longer in the folder proves nothing.
        struct stat held, current;
        if (fstat(fd, &held) == 0 &&
            fstatat(dirFd, name.c_str(), &current, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(held, current))
            return fd;
        close(fd);
    }
    errno = EAGAIN;
    return -2;
}

enum class Liveness { Alive, Stale, Unknown };

// Whether a live program holds the registration `name`; a stale one is
// removed (link and lock file) while we hold its lock, so that no program
// registering the same name meanwhile loses its link.
Liveness probe(int dirFd, const std::string& name, bool hasLink) {
    std::string lock = name + kLockSuffix;
    int fd = takeLock(dirFd, lock);
    if (fd == -1) return Liveness::Alive;
    if (fd < 0) return Liveness::Unknown;
    if (hasLink) unlinkat(dirFd, name.c_str(), 0);
    unlinkat(dirFd, lock.c_str(), 0);
    close(fd);
    return Liveness::Stale;
}

// The terminal device a live link names, "" when it names none.
std::string terminalTarget(const std::string& link) {
    char target[PATH_MAX];
    if (!realpath(link.c_str(), target)) return {}; // the device is gone
    struct stat st;
    if (stat(target, &st) != 0 || !S_ISCHR(st.st_mode) || !isTerminalDevice(st.st_rdev)) return {};
    return target;
}

} // namespace

std::string folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/starvane/ports";
    return "/tmp/starvane-" + std::to_string(getuid()) + "/ports";
}

FolderState checkFolder(const std::string& dir, std::string* why) {
    std::string reason;
    FolderState state = checkLevel(parentOf(dir), nullptr, &reason);
    if (state == FolderState::Private) state = checkLevel(dir, nullptr, &reason);
    if (why) *why = reason;
    return state;
}

bool makeFolder(const std::string& dir, std::string* error) {
    // Each level is checked before anything is made inside it.
    for (const std::string& level : {parentOf(dir), dir}) {
        if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = "cannot create " + level + ": " + std::strerror(errno);
            return false;
        }
        std::string why;
        if (checkLevel(level, nullptr, &why) != FolderState::Private) {
            *error = why.empty() ? level + " cannot be made" : why;
            return false;
        }
    }
    return true;
}

bool isPortName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && !endsWith(name, kLockSuffix);
}

std::vector<Port> livePorts(const std::string& dir, std::string* why) {
    std::vector<Port> ports;
    if (why) why->clear();
    if (checkFolder(dir, why) != FolderState::Private) return ports;
    int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return ports;
    // The folder we opened is the one we checked, not one put in its place.
    struct stat st;
    std::string reason;
    if (fstat(dirFd, &st) != 0 || checkLevel(dir, &st, &reason) != FolderState::Private) {
        if (why) *why = reason;
        close(dirFd);
        return ports;
    }
    DIR* listing = fdopendir(dirFd);
    if (!listing) {
        close(dirFd);
        return ports;
    }
    std::vector<std::string> links, locks;
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        if (endsWith(name, kLockSuffix)) {
            locks.push_back(name);
            continue;
        }
        struct stat ls;
        if (fstatat(dirFd, name.c_str(), &ls, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(ls.st_mode))
            links.push_back(name);
    }
    std::set<std::string> seen(links.begin(), links.end());
    for (const std::string& name : links) {
        if (probe(dirFd, name, true) != Liveness::Alive) continue;
        std::string device = terminalTarget(dir + "/" + name);
        if (!device.empty()) ports.push_back({name, device});
    }
    // Lock files left without their link by a program that is gone.
    for (const std::string& lock : locks) {
        std::string name = lock.substr(0, lock.size() - std::strlen(kLockSuffix));
        if (!seen.count(name)) probe(dirFd, name, false);
    }
    closedir(listing);
    return ports;
}

bool Registration::add(const std::string& dir, const std::string& name, const std::string& device,
                       std::string* error) {
    remove();
    if (!isPortName(name)) {
        *error = "\"" + name + "\" cannot name a port";
        return false;
    }
    if (!makeFolder(dir, error)) return false;
    int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        *error = "cannot open " + dir + ": " + std::strerror(errno);
        return false;
    }
    for (int n = 1; n < 100; ++n) {
        std::string candidate = n == 1 ? name : name + " " + std::to_string(n);
        std::string lock = candidate + kLockSuffix;
        int fd = takeLock(dirFd, lock);
        if (fd == -1) continue; // a live program holds this name
        if (fd < 0) {
            *error = "cannot lock " + dir + "/" + lock + ": " + std::strerror(errno);
            close(dirFd);
            return false;
        }
        // The name is ours now: a link left by a program that is gone goes.
        struct stat st;
        if (fstatat(dirFd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISLNK(st.st_mode)) { // something else of that name: not ours to remove
                unlinkat(dirFd, lock.c_str(), 0);
                close(fd);
                continue;
            }
            unlinkat(dirFd, candidate.c_str(), 0);
        }
        if (symlinkat(device.c_str(), dirFd, candidate.c_str()) != 0) {
            *error = "cannot create " + dir + "/" + candidate + ": " + std::strerror(errno);
            unlinkat(dirFd, lock.c_str(), 0);
            close(fd);
            close(dirFd);
            return false;
        }
        close(dirFd);
        lockFd_ = fd;
        link_ = dir + "/" + candidate;
        lock_ = dir + "/" + lock;
        device_ = device;
        return true;
    }
    close(dirFd);
    *error = "no free port name in " + dir;
    return false;
}

void Registration::remove() {
    if (lockFd_ < 0) return;
    // Only our own link: while we hold the lock nobody else may replace it,
    // but a person may have.
    char target[PATH_MAX];
    ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
    if (n >= 0) {
        target[n] = '\0';
        if (device_ == target) unlink(link_.c_str());
    }
    unlink(lock_.c_str());
    close(lockFd_);
    lockFd_ = -1;
    link_.clear();
    lock_.clear();
    device_.clear();
}

} // namespace virtualports
