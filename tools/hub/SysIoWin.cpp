// The hub's system seam on Windows: Winsock for the TCP source, outputs,
// caster and metrics, a COM port for a serial source, and a wait on all of
// them.
//
// The wait is select() over the sockets. A COM port cannot be waited on by
// select, so each one open has a thread of its own that reads it (reads
// return what is waiting, or after a short silence) into a buffer and wakes
// the wait through a loopback connection the hub holds to itself; Ctrl+C
// wakes it the same way. Writes to the port are synchronous, bounded by a
// 100 ms write time-out (a write may wait for the read under way, as both
// use the one synchronous handle: at most the read's short wait).
#define FD_SETSIZE 256
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "SysIo.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace hub::sys {

namespace {

// A read of the COM port returns at once with what is waiting, else with the
// first byte to arrive, or after kSerialReadMs without one (Windows returns
// on the first byte; Wine only at the end of the wait, which is why it is
// short). A write gives up after kSerialWriteMs.
constexpr DWORD kSerialReadMs = 10;
constexpr DWORD kSerialWriteMs = 100;
// Serial handles are numbered from here; any other handle is a socket.
constexpr Handle kFirstSerial = 0x40000000;

std::atomic<bool> g_stop{false};
std::atomic<int> g_stopSignals{0};

bool startWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// The loopback connection that wakes the wait: a byte written to one end
// makes the other readable.
struct Waker {
    SOCKET readEnd = INVALID_SOCKET;
    SOCKET writeEnd = INVALID_SOCKET;
};

Waker& waker() {
    static Waker* w = [] {
        auto* made = new Waker;
        if (!startWinsock()) return made;
        SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof a;
        if (listener == INVALID_SOCKET || bind(listener, (sockaddr*)&a, len) != 0 ||
            listen(listener, 1) != 0 || getsockname(listener, (sockaddr*)&a, &len) != 0) {
            closesocket(listener);
            return made;
        }
        made->writeEnd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (connect(made->writeEnd, (sockaddr*)&a, sizeof a) == 0)
            made->readEnd = accept(listener, nullptr, nullptr);
        closesocket(listener);
        u_long on = 1;
        if (made->readEnd != INVALID_SOCKET) ioctlsocket(made->readEnd, FIONBIO, &on);
        BOOL noDelay = TRUE;
        setsockopt(made->writeEnd, IPPROTO_TCP, TCP_NODELAY, (const char*)&noDelay, sizeof noDelay);
        return made;
    }();
    return *w;
}

void wake() {
    const char byte = 1;
    send(waker().writeEnd, &byte, 1, 0);
}

void drainWaker() {
    char buf[256];
    while (recv(waker().readEnd, buf, sizeof buf, 0) > 0) {
    }
}

// The lock of a reader's buffer (the Win32 threads of this toolchain have
// no std::mutex).
class Lock {
  public:
    explicit Lock(CRITICAL_SECTION& cs) : cs_(cs) { EnterCriticalSection(&cs_); }
    ~Lock() { LeaveCriticalSection(&cs_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    CRITICAL_SECTION& cs_;
};

// A COM port and the thread that reads it.
class SerialPort {
  public:
    explicit SerialPort(HANDLE h) : h_(h) {
        InitializeCriticalSection(&cs_);
        thread_ = CreateThread(nullptr, 0, &SerialPort::run, this, 0, nullptr);
        if (!thread_) failed_ = true;
    }
    ~SerialPort() {
        stop_ = true;
        CancelIoEx(h_, nullptr);
        if (thread_) {
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
        }
        CloseHandle(h_);
        DeleteCriticalSection(&cs_);
    }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    long take(char* buf, size_t size) {
        Lock lock(cs_);
        if (buf_.empty()) return failed_ ? -1 : 0;
        const size_t n = std::min(size, buf_.size());
        buf_.copy(buf, n);
        buf_.erase(0, n);
        return static_cast<long>(n);
    }
    bool ready() {
        Lock lock(cs_);
        return !buf_.empty() || failed_;
    }
    long write(const char* data, size_t size) {
        DWORD written = 0;
        if (!WriteFile(h_, data, static_cast<DWORD>(size), &written, nullptr) && written == 0)
            return GetLastError() == ERROR_OPERATION_ABORTED ? 0 : -1;
        return static_cast<long>(written);
    }

  private:
    static DWORD WINAPI run(LPVOID self) {
        static_cast<SerialPort*>(self)->readLoop();
        return 0;
    }
    void readLoop() {
        char buf[4096];
        while (!stop_) {
            DWORD got = 0;
            if (!ReadFile(h_, buf, sizeof buf, &got, nullptr)) {
                // A line error stops reads until it is cleared; anything
                // else means the device is gone.
                if (GetLastError() == ERROR_OPERATION_ABORTED && !stop_) {
                    DWORD errors = 0;
                    ClearCommError(h_, &errors, nullptr);
                    continue;
                }
                if (!stop_) {
                    Lock lock(cs_);
                    failed_ = true;
                }
                wake();
                return;
            }
            if (got == 0) continue;
            {
                Lock lock(cs_);
                buf_.append(buf, got);
            }
            wake();
        }
    }

    HANDLE h_;
    HANDLE thread_ = nullptr;
    std::atomic<bool> stop_{false};
    CRITICAL_SECTION cs_;
    std::string buf_;
    bool failed_ = false;
};

std::map<Handle, std::unique_ptr<SerialPort>>& serials() {
    static auto* m = new std::map<Handle, std::unique_ptr<SerialPort>>;
    return *m;
}

SerialPort* serialOf(Handle h) {
    auto it = serials().find(h);
    return it == serials().end() ? nullptr : it->second.get();
}

SOCKET socketOf(Handle h) {
    return static_cast<SOCKET>(h);
}

BOOL WINAPI onConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) return FALSE;
    // A second Ctrl+C ends the process at once.
    if (g_stopSignals.fetch_add(1) >= 1) ExitProcess(130);
    g_stop = true;
    wake();
    return TRUE;
}

bool isComName(std::string name) {
    if (name.rfind("\\\\.\\", 0) == 0) name = name.substr(4);
    if (name.size() < 4 || _strnicmp(name.c_str(), "COM", 3) != 0) return false;
    for (size_t i = 3; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

std::string addressText(const sockaddr* sa) {
    char host[NI_MAXHOST] = "?", service[NI_MAXSERV] = "0";
    getnameinfo(sa, sa->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in), host,
                sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
    return std::string(host) + ":" + service;
}

} // namespace

double monotonicNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double wallNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool stderrIsTerminal() {
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(h, &mode)) return false;
    // The status line is redrawn in place with VT sequences.
    return SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void installStopSignals() {
    waker();
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

bool stopRequested() {
    return g_stop;
}

bool hasVirtualPorts() {
    return false;
}

Handle tcpConnect(const std::string& host, int port, std::string* error) {
    if (!startWinsock()) return *error = "the network cannot be used", kNoHandle;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (int r = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); r != 0) {
        *error = "cannot resolve " + host + ": " + errorText(r);
        return kNoHandle;
    }
    SOCKET s = INVALID_SOCKET;
    for (addrinfo* a = found; a && s == INVALID_SOCKET; a = a->ai_next) {
        s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET) continue;
        u_long on = 1;
        ioctlsocket(s, FIONBIO, &on);
        BOOL noDelay = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char*)&noDelay, sizeof noDelay);
        if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0 ||
            WSAGetLastError() == WSAEWOULDBLOCK)
            break;
        *error = "cannot connect to " + host + ":" + service + ": " + errorText(WSAGetLastError());
        closesocket(s);
        s = INVALID_SOCKET;
    }
    freeaddrinfo(found);
    if (s == INVALID_SOCKET) {
        if (error->empty()) *error = "cannot connect to " + host + ":" + service;
        return kNoHandle;
    }
    return static_cast<Handle>(s);
}

int connectResult(Handle h) {
    int err = 0;
    int len = sizeof err;
    if (getsockopt(socketOf(h), SOL_SOCKET, SO_ERROR, (char*)&err, &len) != 0)
        return WSAGetLastError();
    return err;
}

Handle tcpListen(const std::string& addr, int port, int* boundPort, std::string* error) {
    if (!startWinsock()) return *error = "the network cannot be used", kNoHandle;
    const std::string host = addr.empty() ? "127.0.0.1" : addr;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
        *error = "not a numeric address: " + host;
        return kNoHandle;
    }
    SOCKET s = socket(found->ai_family, SOCK_STREAM, IPPROTO_TCP);
    // No other program may take the port over while the hub serves it.
    BOOL exclusive = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, (const char*)&exclusive, sizeof exclusive);
    if (s == INVALID_SOCKET || bind(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0 ||
        listen(s, 16) != 0) {
        *error = "cannot listen on " + host + ":" + std::to_string(port) + ": " +
                 errorText(WSAGetLastError());
        freeaddrinfo(found);
        if (s != INVALID_SOCKET) closesocket(s);
        return kNoHandle;
    }
    freeaddrinfo(found);
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    sockaddr_storage ss = {};
    int len = sizeof ss;
    getsockname(s, (sockaddr*)&ss, &len);
    *boundPort = ntohs(ss.ss_family == AF_INET6 ? ((sockaddr_in6*)&ss)->sin6_port
                                                : ((sockaddr_in*)&ss)->sin_port);
    return static_cast<Handle>(s);
}

Handle tcpAccept(Handle listener, std::string* peer) {
    sockaddr_storage ss = {};
    int len = sizeof ss;
    SOCKET s = accept(socketOf(listener), (sockaddr*)&ss, &len);
    if (s == INVALID_SOCKET) return kNoHandle;
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char*)&noDelay, sizeof noDelay);
    // A fixed send buffer, as on Linux: the hub's own limit and count apply
    // to a client that stopped reading.
    int sendBuffer = 32 * 1024;
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, (const char*)&sendBuffer, sizeof sendBuffer);
    *peer = addressText((sockaddr*)&ss);
    return static_cast<Handle>(s);
}

PathKind pathKind(const std::string& path) {
    if (isComName(path)) return PathKind::Device;
    // "COM5:38400" names a port and its rate, not a file; asking the file
    // system about it would open the device.
    if (const size_t colon = path.rfind(':');
        colon != std::string::npos && isComName(path.substr(0, colon)))
        return PathKind::Missing;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::Missing : PathKind::File;
}

Handle openSerial(const std::string& path, int baud, std::string* error) {
    const std::string name = path.rfind("\\\\.\\", 0) == 0 ? path : "\\\\.\\" + path;
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = "cannot open " + path + ": " + errorText(static_cast<int>(GetLastError()));
        return kNoHandle;
    }
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    GetCommState(h, &dcb);
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fParity = 0;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDsrSensitivity = 0;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fNull = 0;
    dcb.fAbortOnError = 0;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    COMMTIMEOUTS t = {};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = kSerialReadMs;
    t.WriteTotalTimeoutConstant = kSerialWriteMs;
    if (!SetCommState(h, &dcb) || !SetCommTimeouts(h, &t)) {
        *error = path + ": unsupported baud rate " + std::to_string(baud);
        CloseHandle(h);
        return kNoHandle;
    }
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    static Handle next = kFirstSerial;
    const Handle handle = next++;
    waker();
    serials()[handle] = std::make_unique<SerialPort>(h);
    return handle;
}

long readSome(Handle h, char* buf, size_t size) {
    if (SerialPort* port = serialOf(h)) return port->take(buf, size);
    const int n = recv(socketOf(h), buf, static_cast<int>(size), 0);
    if (n > 0) return n;
    if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) return 0;
    return -1;
}

long writeSome(Handle h, const char* data, size_t size) {
    if (SerialPort* port = serialOf(h)) return port->write(data, size);
    const int n = send(socketOf(h), data, static_cast<int>(size), 0);
    if (n >= 0) return n;
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

void closeHandle(Handle h) {
    if (h == kNoHandle) return;
    if (serials().erase(h)) return;
    closesocket(socketOf(h));
}

bool replaceFile(const std::string& from, const std::string& to) {
    // rename() will not replace a file on Windows.
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::string errorText(int error) {
    char text[256] = {};
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.'))
        s.pop_back();
    return s.empty() ? "error " + std::to_string(error) : s;
}

int lastError() {
    return WSAGetLastError();
}

// Long: the sockets go to select() (a connection under way that failed
// shows in its exception set); a COM port is ready when its reader has
// bytes or found it gone, and always writable (writes are synchronous).
void waitFor(std::vector<Watch>& watches, int timeoutMs) {
    fd_set readSet, writeSet, failSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&failSet);
    const SOCKET wakeEnd = waker().readEnd;
    if (wakeEnd != INVALID_SOCKET) FD_SET(wakeEnd, &readSet);
    bool serialReady = false;
    for (auto& w : watches) {
        w.readable = w.writable = false;
        if (SerialPort* port = serialOf(w.handle)) {
            w.readable = w.read && port->ready();
            w.writable = w.write;
            serialReady = serialReady || w.readable || w.writable;
            continue;
        }
        const SOCKET s = socketOf(w.handle);
        if (w.read) FD_SET(s, &readSet);
        if (w.write) {
            FD_SET(s, &writeSet);
            FD_SET(s, &failSet);
        }
    }
    timeval wait = {};
    const int ms = serialReady || g_stop ? 0 : timeoutMs;
    wait.tv_sec = ms / 1000;
    wait.tv_usec = (ms % 1000) * 1000;
    if (readSet.fd_count + writeSet.fd_count == 0)
        Sleep(static_cast<DWORD>(ms));
    else
        select(0, &readSet, &writeSet, &failSet, &wait);
    if (wakeEnd != INVALID_SOCKET && FD_ISSET(wakeEnd, &readSet)) drainWaker();
    for (auto& w : watches) {
        if (SerialPort* port = serialOf(w.handle)) {
            w.readable = w.read && port->ready();
            continue;
        }
        const SOCKET s = socketOf(w.handle);
        w.readable = w.read && FD_ISSET(s, &readSet);
        w.writable = w.write && (FD_ISSET(s, &writeSet) || FD_ISSET(s, &failSet));
    }
}

} // namespace hub::sys
