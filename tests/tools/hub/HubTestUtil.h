// Helpers of the hub tests: RTCM 3 frames made independently of the hub's
// own code, and loopback sockets with deadlines.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

namespace hubtest {

// CRC-24Q bit by bit, as the standard defines it.
inline uint32_t slowCrc24q(const std::string& bytes) {
    uint32_t crc = 0;
    for (unsigned char byte : bytes) {
        crc ^= uint32_t{byte} << 16;
        for (int i = 0; i < 8; ++i) {
            crc <<= 1;
            if (crc & 0x1000000) crc ^= 0x1864CFB;
        }
    }
    return crc & 0xFFFFFF;
}

// A frame of message `type` with `size` payload bytes (at least 2) drawn from `rng`.
inline std::string rtcmFrame(int type, size_t size, std::mt19937& rng) {
    std::string f = {'\xD3', static_cast<char>((size >> 8) & 3), static_cast<char>(size & 0xFF)};
    f += static_cast<char>(type >> 4);
    f += static_cast<char>(((type & 0xF) << 4) | (rng() & 0xF));
    for (size_t i = 2; i < size; ++i)
        f += static_cast<char>(rng() & 0xFF);
    const uint32_t crc = slowCrc24q(f);
    f += {static_cast<char>(crc >> 16), static_cast<char>(crc >> 8), static_cast<char>(crc)};
    return f;
}

inline double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A listening loopback socket on a port the system picks.
inline int listenLoopback(int* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd, 8) != 0) return -1;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

inline int connectLoopback(int port, int receiveBuffer = 0) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Waits up to `seconds` for `fd` to be readable.
inline bool readable(int fd, double seconds) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(seconds * 1000)) > 0;
}

// Accepts one connection within `seconds`; -1 otherwise.
inline int acceptWithin(int listener, double seconds) {
    if (!readable(listener, seconds)) return -1;
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

inline bool sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The NMEA checksum appended: "$BODY" -> "$BODY*CS\r\n".
inline std::string sentence(const std::string& body) {
    unsigned char sum = 0;
    for (size_t i = 1; i < body.size(); ++i)
        sum ^= static_cast<unsigned char>(body[i]);
    char tail[8];
    snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return body + tail;
}

} // namespace hubtest
