// The command line of starvane-ttff.
#pragma once

#include <windows.h>

#include <string>

enum class StartKind { Cold, Warm, Hot, Factory };
enum class Protocol { Mtk, Sirf };
enum class CriterionKind { Fix, ThreeD, Hdop, Sats };

struct Criterion {
    CriterionKind kind = CriterionKind::Fix;
    double hdopMax = 0; // hdop:X
    LONG satsMin = 0;   // sats:N
};

struct TtffOptions {
    LPCWSTR port = nullptr;
    DWORD baud = 9600;
    StartKind start = StartKind::Cold;
    LONG runs = 10;
    DWORD timeoutMs = 300000;
    DWORD settleMs = 5000;
    Criterion criterion;
    Protocol protocol = Protocol::Mtk;
    LPCWSTR command = nullptr; // replaces the protocol's start command
    LPCWSTR csvPath = nullptr;
    LPCWSTR svgPath = nullptr;
    bool json = false;
    bool list = false;
    bool help = false;
};

// false, with the reason in *error, when the command line is wrong.
bool ParseOptions(int argc, WCHAR* argv[], TtffOptions* options, std::string* error);
const char* UsageText();

const char* StartName(StartKind start);
const char* ProtocolName(Protocol protocol);
// "fix", "3d", "hdop:1.5", "sats:6".
std::string CriterionName(const Criterion& criterion);
