// The Winsock subset: a TCP client against a POSIX peer on loopback.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "LoopbackPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

using testsupport::LoopbackPeer;

namespace {

class SocketsTest : public ::testing::Test {
  protected:
    // Each test starts Winsock 2.2 here and cleans it up in TearDown, which closes s_ unless the
    // test already closed it and reset it.
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override {
        if (s_ != INVALID_SOCKET) closesocket(s_);
        WSACleanup();
    }
    // An IPv4 loopback address in network byte order; the port is narrowed to u_short.
    static sockaddr_in loopback(int port) {
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<u_short>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    // Makes a TCP socket into s_ and returns connect's result, so callers check for success or the
    // error themselves; a failed socket() is only an EXPECT.
    int connectTo(int port) {
        s_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        EXPECT_NE(s_, INVALID_SOCKET);
        const sockaddr_in a = loopback(port);
        return connect(s_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    }
    // Collects up to n bytes, asking each recv for no more than is still missing so nothing past n
    // is consumed; stops early at the end of the stream (0) or on an error.
    std::string recvUpTo(size_t n) {
        std::string got;
        char buf[64];
        while (got.size() < n) {
            const int r = recv(s_, buf, static_cast<int>(std::min(sizeof buf, n - got.size())), 0);
            if (r <= 0) break;
            got.append(buf, static_cast<size_t>(r));
        }
        return got;
    }

    SOCKET s_ = INVALID_SOCKET;
};

TEST_F(SocketsTest, ConnectsSendsAndReceivesInPieces) {
    LoopbackPeer peer;
    ASSERT_NE(peer.port(), 0);
    ASSERT_EQ(connectTo(peer.port()), 0) << WSAGetLastError();
    ASSERT_TRUE(peer.accept());

    const char command[] = "$PMTK103*30\r\n";
    // sizeof - 1 leaves out the terminating NUL, so 13 bytes go out and 13 are expected at the
    // peer.
    ASSERT_EQ(send(s_, command, sizeof command - 1, 0), static_cast<int>(sizeof command - 1));
    EXPECT_EQ(peer.receive(sizeof command - 1), command);

    // A read returns what has come, not what was asked for.
    peer.send("$GPGGA,1");
    char buf[64];
    // The first recv may return fewer than the 8 bytes sent, so only that many are compared, as a
    // prefix.
    const int first = recv(s_, buf, sizeof buf, 0);
    ASSERT_GT(first, 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(first)),
              std::string("$GPGGA,1").substr(0, first));
    peer.send("23*00\r\n");
    // The two pieces make 15 bytes; whatever the first read took, recvUpTo fetches the rest, for
    // example 7 when first was 8.
    EXPECT_EQ(std::string(buf, static_cast<size_t>(first)) + recvUpTo(15 - first),
              "$GPGGA,123*00\r\n");

    // Setting TCP_NODELAY on the connected socket succeeds.
    int nodelay = 1;
    EXPECT_EQ(setsockopt(s_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&nodelay),
                         sizeof nodelay),
              0);
}

TEST_F(SocketsTest, RefusedConnectionsSaySo) {
    // A loopback port with no listener; 0 means none was found.
    const int port = testsupport::UnusedLoopbackPort();
    ASSERT_NE(port, 0);
    // Blocking: the call fails with the reason.
    EXPECT_EQ(connectTo(port), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    // The refused socket is closed before s_ is reused for the non-blocking try.
    closesocket(s_);

    // Non-blocking: under way at first, then an exception for select and
    // the reason in SO_ERROR.
    s_ = socket(AF_INET, SOCK_STREAM, 0);
    u_long on = 1;
    ASSERT_EQ(ioctlsocket(s_, FIONBIO, &on), 0);
    const sockaddr_in a = loopback(port);
    const int r = connect(s_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    // Only the in-progress case is waited for with select; otherwise the check goes straight to
    // SO_ERROR.
    if (r == SOCKET_ERROR) {
        ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s_, &writable);
        FD_SET(s_, &failed);
        timeval wait = {2, 0};
        // Winsock ignores select's first argument; the refused connect is reported in the
        // exception set and not in the writable one.
        EXPECT_EQ(select(0, nullptr, &writable, &failed, &wait), 1);
        EXPECT_FALSE(FD_ISSET(s_, &writable));
        EXPECT_TRUE(FD_ISSET(s_, &failed));
    }
    int error = 0;
    int length = sizeof error;
    // SO_ERROR holds the reason the connect failed on either path.
    ASSERT_EQ(getsockopt(s_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length), 0);
    EXPECT_EQ(error, WSAECONNREFUSED);
}

TEST_F(SocketsTest, NonBlockingConnectIsWritableOnceMadeAndSelectTimesOut) {
    LoopbackPeer peer;
    s_ = socket(AF_INET, SOCK_STREAM, 0);
    u_long on = 1;
    ASSERT_EQ(ioctlsocket(s_, FIONBIO, &on), 0);
    const sockaddr_in a = loopback(peer.port());
    if (connect(s_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == SOCKET_ERROR) {
        ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    }
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(s_, &writable);
    timeval wait = {2, 0};
    // A connect that completes makes the socket writable within the 2 s wait.
    ASSERT_EQ(select(0, nullptr, &writable, nullptr, &wait), 1);
    EXPECT_TRUE(FD_ISSET(s_, &writable));
    ASSERT_TRUE(peer.accept());

    // Nothing to read: select waits its time and reports nothing; a
    // non-blocking read would block.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s_, &readable);
    timeval brief = {0, 50 * 1000};
    // No data has been sent, so the 50 ms select returns 0 and clears the socket from the set.
    EXPECT_EQ(select(0, &readable, nullptr, nullptr, &brief), 0);
    EXPECT_FALSE(FD_ISSET(s_, &readable));
    char c;
    EXPECT_EQ(recv(s_, &c, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

TEST_F(SocketsTest, FarEndClosingEndsTheStreamAfterItsBytes) {
    LoopbackPeer peer;
    ASSERT_EQ(connectTo(peer.port()), 0);
    ASSERT_TRUE(peer.accept());
    // The peer closes right after sending, yet the six bytes still arrive before the end of the
    // stream.
    peer.send("last\r\n");
    peer.closeClient();
    EXPECT_EQ(recvUpTo(6), "last\r\n");
    char c;
    EXPECT_EQ(recv(s_, &c, 1, 0), 0); // the end of the stream, not an error
}

TEST_F(SocketsTest, ClosingTheSocketEndsABlockedRead) {
    LoopbackPeer peer;
    ASSERT_EQ(connectTo(peer.port()), 0);
    ASSERT_TRUE(peer.accept());
    // The socket number is copied so the thread and the final check keep using it after s_ is
    // reset.
    const SOCKET s = s_;
    auto reader = std::async(std::launch::async, [s] {
        char c;
        const int r = recv(s, &c, 1, 0);
        return std::make_pair(r, WSAGetLastError());
    });
    // Still running after 100 ms shows the recv really blocked before the close.
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    ASSERT_EQ(closesocket(s_), 0);
    s_ = INVALID_SOCKET;
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    const auto [result, error] = reader.get();
    EXPECT_EQ(result, SOCKET_ERROR);
    // WSAGetLastError was read on the reader's thread, where the interrupted recv set it.
    EXPECT_EQ(error, WSAEINTR);
    EXPECT_TRUE(peer.clientClosed());

    // The closed number names nothing any more.
    char c;
    EXPECT_EQ(recv(s, &c, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST_F(SocketsTest, ResolvesNumericAddressesAndRefusesBadOnes) {
    ADDRINFOW hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICHOST accepts only address literals; no name is looked up.
    hints.ai_flags = AI_NUMERICHOST;
    PADDRINFOW found = nullptr;
    ASSERT_EQ(GetAddrInfoW(TEXT("127.0.0.1"), TEXT("4000"), &hints, &found), 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->ai_family, AF_INET);
    const auto* a = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    EXPECT_EQ(a->sin_family, AF_INET);
    EXPECT_EQ(ntohs(a->sin_port), 4000);
    EXPECT_EQ(ntohl(a->sin_addr.s_addr), static_cast<ULONG>(INADDR_LOOPBACK));
    FreeAddrInfoW(found);

    // found is overwritten by the successful call; the IPv6 literal yields an AF_INET6 entry.
    ASSERT_EQ(GetAddrInfoW(TEXT("::1"), TEXT("4000"), &hints, &found), 0);
    EXPECT_EQ(found->ai_family, AF_INET6);
    EXPECT_EQ(found->ai_addr->sa_family, AF_INET6);
    FreeAddrInfoW(found);

    // Reset so the check below shows that a failed call leaves it null; 300 is out of range for an
    // IPv4 part.
    found = nullptr;
    EXPECT_EQ(GetAddrInfoW(TEXT("300.1.2.3"), TEXT("4000"), &hints, &found), WSAHOST_NOT_FOUND);
    EXPECT_EQ(found, nullptr);
}

} // namespace
