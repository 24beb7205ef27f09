// The Winsock name resolution the system calls (GetAddrInfoW), and the IPv6
// socket address it may answer with, declared for the Linux build.
#pragma once

#include <winsock2.h>

struct in6_addr {
    union {
        BYTE Byte[16];
        WORD Word[8];
    } u;
};

struct sockaddr_in6 {
    ADDRESS_FAMILY sin6_family;
    u_short sin6_port;
    ULONG sin6_flowinfo;
    struct in6_addr sin6_addr;
    ULONG sin6_scope_id;
};
typedef struct sockaddr_in6 SOCKADDR_IN6;

struct sockaddr_storage {
    ADDRESS_FAMILY ss_family;
    char ss_pad1[6];
    LONGLONG ss_align;
    char ss_pad2[112];
};
typedef struct sockaddr_storage SOCKADDR_STORAGE;

#define AI_PASSIVE 0x00000001
#define AI_CANONNAME 0x00000002
#define AI_NUMERICHOST 0x00000004
#define AI_NUMERICSERV 0x00000008

typedef struct addrinfoW {
    int ai_flags;
    int ai_family;
    int ai_socktype;
    int ai_protocol;
    size_t ai_addrlen;
    LPWSTR ai_canonname;
    struct sockaddr* ai_addr;
    struct addrinfoW* ai_next;
} ADDRINFOW, *PADDRINFOW;

// Resolves a host name or numeric address and a service (a port number) into
// a list the caller frees with FreeAddrInfoW. Returns 0, or a WSA error code
// (WSAHOST_NOT_FOUND, WSATRY_AGAIN, ...), which is also the last error.
int WSAAPI GetAddrInfoW(LPCWSTR pNodeName, LPCWSTR pServiceName, const ADDRINFOW* pHints,
                        PADDRINFOW* ppResult);
void WSAAPI FreeAddrInfoW(PADDRINFOW pAddrInfo);
