/*
 * Tests the Windows file API layer that runs on Linux. Drive-letter paths map onto the Linux tree
 * with Z: as the root, and CreateFileW, ReadFile, WriteFile, SetFilePointerEx, FlushFileBuffers
 * and CloseHandle are checked against real files in a per-test TempDir. Most tests open files
 * through openFile, so those opens also pass through the path mapping. The tests pin down the
 * Win32 codes left in GetLastError, share-mode conflicts within and across processes, exact file
 * positions behind a buffered reader, and offsets past 32 bits.
 */
#include "KernelTestEnv.h"
#include "TestSupport.h"
#include "kernel/PathMapping.h"

#include <windows.h>

#include <starvane/Harness.h>

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using kerneltest::TempDir;
using kerneltest::zPath;
using winapi::kernel::linuxPathFromWindows;
using winapi::kernel::windowsPathFromLinux;

namespace {

// Wraps CreateFileW with no security attributes, flags or template, so callers vary only access,
// share mode and disposition; the Linux path goes through zPath first.
HANDLE openFile(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(zPath(path).c_str(), access, share, nullptr, disposition, 0, nullptr);
}

} // namespace

// Both slash kinds and either case of the drive letter are accepted, and doubled separators
// collapse. A bare drive or a drive with one separator gives the root, a driveless path with a
// leading separator is absolute, and a relative one stays relative. Non-ASCII names come out as
// UTF-8.
TEST(PathMapping, DriveZIsTheLinuxRoot) {
    struct Case {
        const char16_t* windows;
        const char* linux;
    } cases[] = {
        {u"Z:\\home\\op\\starvane", "/home/op/starvane"},
        {u"z:/home/op/x_log.txt", "/home/op/x_log.txt"},
        {u"Z:\\a\\\\b", "/a/b"},
        {u"Z:\\", "/"},
        {u"Z:", "/"},
        {u"\\tmp\\x", "/tmp/x"},
        {u"rel\\x.pgl", "rel/x.pgl"},
        {u"Z:\\d\u00e9j\u00e0", "/d\xc3\xa9j\xc3\xa0"},
    };
    for (const auto& c : cases) {
        DWORD error = 0;
        // error is passed only to fill the out-parameter; every case here must map, and the Linux
        // path is streamed as the failure message.
        auto mapped = linuxPathFromWindows(c.windows, &error);
        ASSERT_TRUE(mapped.has_value()) << c.linux;
        EXPECT_EQ(*mapped, c.linux);
    }
    // The reverse direction prefixes Z: and turns each slash into a backslash.
    EXPECT_EQ(windowsPathFromLinux("/usr/bin/starvane"), u"Z:\\usr\\bin\\starvane");
}

// Each failing case returns no value and leaves its own code: another drive gives
// ERROR_PATH_NOT_FOUND, a UNC path gives ERROR_BAD_NETPATH, and a name that cannot be converted
// gives ERROR_INVALID_NAME.
TEST(PathMapping, OtherDrivesAndNetworkPathsFail) {
    struct Case {
        const char16_t* windows;
        DWORD error;
    } cases[] = {
        {u"C:\\x.txt", ERROR_PATH_NOT_FOUND},
        {u"\\\\server\\share\\x", ERROR_BAD_NETPATH},
        {u"Z:\\bad\xd800", ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        DWORD error = 0;
        EXPECT_FALSE(linuxPathFromWindows(c.windows, &error).has_value());
        EXPECT_EQ(error, c.error);
    }
    // The same refusal reaches CreateFileW callers, who see it through GetLastError.
    HANDLE h = CreateFileW(u"C:\\x.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// A missing file in an existing folder, a missing folder, and a folder opened as a file each give
// a different code, as in Win32.
TEST(Files, MissingFileAndMissingFolderAreTold) {
    TempDir dir;
    EXPECT_EQ(openFile(dir.path() + "/none.pgl", GENERIC_READ, 0, OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(openFile(dir.path() + "/no/x.pgl", GENERIC_READ, 0, OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(openFile(dir.path(), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// The record file: created anew, written while another program reads it.
TEST(Files, RecordFileIsReadableWhileItGrows) {
    TempDir dir;
    std::string path = dir.path() + "/_log.txt";
    // The file is seeded with older, longer content so that truncation by CREATE_ALWAYS can be
    // seen.
    std::ofstream(path) << "old content that must go";

    HANDLE writer = openFile(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    // As in Win32, CREATE_ALWAYS on an existing file succeeds yet sets ERROR_ALREADY_EXISTS, so
    // GetLastError is checked even though the call succeeded.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer, "\xff\xfe", 2, &written, nullptr));
    EXPECT_EQ(written, 2u);
    // Reading the file from outside the API right after the write shows that the old content was
    // cut and that WriteFile reaches the file without waiting for close.
    EXPECT_EQ(testsupport::readBytes(path), "\xff\xfe");

    // The reader must allow write sharing because the writer already holds write access. The
    // writer's FILE_SHARE_READ is what lets a read open in at all.
    HANDLE reader = openFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    char buf[16];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(reader, buf, sizeof buf, &got, nullptr));
    EXPECT_EQ(std::string(buf, got), "\xff\xfe");
    ASSERT_TRUE(ReadFile(reader, buf, sizeof buf, &got, nullptr));
    EXPECT_EQ(got, 0u); // end of file: success with nothing

    // After the reader has hit the end, a further write must show up in its next read, so the
    // reader keeps no cached end of file.
    ASSERT_TRUE(WriteFile(writer, "$\0\n\0", 4, &written, nullptr));
    ASSERT_TRUE(ReadFile(reader, buf, sizeof buf, &got, nullptr));
    EXPECT_EQ(std::string(buf, got), std::string("$\0\n\0", 4));

    // A replay-style open (sharing nothing) is refused while the writer holds it.
    EXPECT_EQ(openFile(path, GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    EXPECT_FALSE(ReadFile(writer, buf, 1, &got, nullptr)); // opened for writing only
    EXPECT_TRUE(CloseHandle(reader));
    EXPECT_TRUE(CloseHandle(writer));
    // A second close of the same handle fails, because the value is no longer known once closed.
    EXPECT_FALSE(CloseHandle(writer));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Reads are served from a read-ahead buffer: byte-sized reads across its
// refills, a large read after small ones, and a write after reads (which must
// land at the position the reads reached, not after the read-ahead).
TEST(Files, SmallReadsLargeReadsAndWritesKeepThePosition) {
    TempDir dir;
    const std::string path = dir.path() + "/replay.pgl";
    std::string content;
    // About 100000 bytes of numbered lines, so that reads cross several read-ahead refills; the
    // exact size depends on the last line added.
    for (int i = 0; content.size() < 100000; ++i)
        content += "$GPGGA,line " + std::to_string(i) + "\r\n";
    std::ofstream(path, std::ios::binary) << content;

    HANDLE h = openFile(path, GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string seen;
    char c = 0;
    DWORD got = 0;
    // Reads the first 50000 bytes one at a time. It stops early on failure or on zero bytes, and
    // then the final comparison fails.
    while (seen.size() < 50000 && ReadFile(h, &c, 1, &got, nullptr) && got == 1)
        seen += c;
    // The buffer is as large as the whole file, so one call can ask for everything left.
    std::string rest(content.size(), '\0');
    ASSERT_TRUE(ReadFile(h, rest.data(), static_cast<DWORD>(rest.size()), &got, nullptr));
    seen += rest.substr(0, got);
    // The large read may stop at the read-ahead's end; the remainder follows.
    while (ReadFile(h, rest.data(), static_cast<DWORD>(rest.size()), &got, nullptr) && got > 0)
        seen += rest.substr(0, got);
    EXPECT_EQ(seen, content);
    EXPECT_TRUE(CloseHandle(h));

    // Second pass, read-write: after 4 bytes are read, "XY" must replace content[4] and
    // content[5], and the next read must return content[6] rather than a byte past the read-ahead.
    h = openFile(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char head[4];
    ASSERT_TRUE(ReadFile(h, head, 4, &got, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, "XY", 2, &written, nullptr));
    ASSERT_TRUE(ReadFile(h, &c, 1, &got, nullptr));
    EXPECT_EQ(c, content[6]);
    EXPECT_TRUE(CloseHandle(h));
    // Bytes from offset 6 on are unchanged, so no read-ahead data was written back or lost.
    EXPECT_EQ(testsupport::readBytes(path), content.substr(0, 4) + "XY" + content.substr(6));
}

TEST(Files, ExclusiveOpenKeepsOthersOutAndIsNotTruncated) {
    TempDir dir;
    std::string path = dir.path() + "/replay.pgl";
    std::ofstream(path) << "$GPGGA\r\n";

    HANDLE first = openFile(path, GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // An open that shares nothing refuses any later open, even a read-only one.
    EXPECT_EQ(openFile(path, GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // The share check comes before truncation, so a refused CREATE_ALWAYS leaves the content
    // intact.
    EXPECT_EQ(openFile(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // The refused CREATE_ALWAYS truncated nothing.
    EXPECT_EQ(testsupport::readBytes(path), "$GPGGA\r\n");
    CloseHandle(first);

    // Closing the first handle releases its share claim, so the same exclusive open now succeeds.
    HANDLE again = openFile(path, GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

TEST(Files, FileHeldExclusivelyByAnotherProcessCannotBeOpened) {
    TempDir dir;
    std::string path = dir.path() + "/replay.pgl";
    std::ofstream(path) << "x";
    // ready tells the parent whether the child's open worked ('y' or 'n'); release holds the child
    // until the parent closes its write end.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    if (child == 0) {
        // The other program: holds the file the way an exclusive open does.
        close(release[1]);
        HANDLE h = openFile(path, GENERIC_READ, 0, OPEN_EXISTING);
        char c = h != INVALID_HANDLE_VALUE ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    // 'y' means the child's open succeeded, so the refusal below comes from a handle held by
    // another process.
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(openFile(path, GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    close(release[1]);
    // Waiting for the child to exit ensures its handle is gone before the reopen.
    waitpid(child, nullptr, 0);
    HANDLE h = openFile(path, GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    close(ready[0]);
    close(ready[1]);
    close(release[0]);
}

TEST(Files, DiskFullIsReported) {
    // Opening /dev/full succeeds, but every write to it fails with ENOSPC, which the layer must
    // turn into ERROR_DISK_FULL.
    HANDLE full = CreateFileW(u"Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(full, INVALID_HANDLE_VALUE);
    // Preset to a nonzero value so the check below shows that a failing WriteFile clears the
    // count.
    DWORD written = 99;
    EXPECT_FALSE(WriteFile(full, "$GPRMC\r\n", 8, &written, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(written, 0u);
    CloseHandle(full);
}

// A record past 4 GB (a sparse file: the first 4 GB a hole) is written,
// flushed, sought and read byte by byte, as the reader reads a replay, at
// positions that do not fit 32 bits.
TEST(Files, FilesPastFourGigabytesAreWrittenFlushedAndRead) {
    TempDir dir;
    const std::string path = dir.path() + "/big_log.txt";
    // 2^32 + 6 = 4294967302, whose low 32 bits are 6; an offset truncated to 32 bits would land at
    // byte 6.
    const LONGLONG past = (1LL << 32) + 6;
    const std::string line = "$GPGGA,past 4 GB*00\r\n";

    HANDLE writer = openFile(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    LARGE_INTEGER to = {}, at = {};
    to.QuadPart = past;
    // Seeking past the end before the first write leaves a hole, and at receives the new position.
    ASSERT_TRUE(SetFilePointerEx(writer, to, &at, FILE_BEGIN));
    EXPECT_EQ(at.QuadPart, past);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer, line.data(), static_cast<DWORD>(line.size()), &written, nullptr));
    // fileFlushes counts flushes; exactly one increment shows that FlushFileBuffers reached the
    // file.
    const long long flushes = winapi::fileFlushes();
    EXPECT_TRUE(FlushFileBuffers(writer));
    EXPECT_EQ(winapi::fileFlushes(), flushes + 1);
    ASSERT_TRUE(WriteFile(writer, line.data(), static_cast<DWORD>(line.size()), &written, nullptr));
    EXPECT_TRUE(CloseHandle(writer));

    HANDLE reader = openFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    LARGE_INTEGER none = {};
    // Seeking 0 from the end yields the size; the line is 21 bytes, so the size is past + 42.
    ASSERT_TRUE(SetFilePointerEx(reader, none, &at, FILE_END));
    EXPECT_EQ(at.QuadPart, past + 2 * static_cast<LONGLONG>(line.size()));
    ASSERT_TRUE(SetFilePointerEx(reader, to, nullptr, FILE_BEGIN));
    std::string back;
    // Every one-byte read must return exactly one byte, so the read-ahead must fill from an offset
    // past 4 GB.
    for (size_t i = 0; i < 2 * line.size(); ++i) {
        char c = 0;
        DWORD got = 0;
        ASSERT_TRUE(ReadFile(reader, &c, 1, &got, nullptr));
        ASSERT_EQ(got, 1u);
        back += c;
    }
    EXPECT_EQ(back, line + line);
    LARGE_INTEGER back1 = {};
    // After 42 bytes are read the position is past + 42, and moving back 21 gives past + 21, so
    // the reported position counts only bytes consumed, not those read ahead.
    back1.QuadPart = -static_cast<LONGLONG>(line.size());
    ASSERT_TRUE(SetFilePointerEx(reader, back1, &at, FILE_CURRENT));
    EXPECT_EQ(at.QuadPart, past + static_cast<LONGLONG>(line.size()));
    EXPECT_TRUE(CloseHandle(reader));

    // A handle that is no file is not flushed.
    EXPECT_FALSE(FlushFileBuffers(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Files, UnknownHandlesAreRefused) {
    char buf[4];
    // Preset to 7 so the check shows that a failed ReadFile zeroes the count.
    DWORD got = 7;
    EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, buf, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(WriteFile(nullptr, buf, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A handle value not returned by any call here is refused like the others.
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x1234)));
}
