#include "LogReplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace tools;

namespace {

std::string rmcAt(const char* time) {
    const std::string body =
        std::string("GPRMC,") + time + ",A,4807.0380,N,01131.5678,E,0.0,0.0,150623,,,A";
    unsigned char sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

} // namespace

// The program's pacing rules: untimed lines go with the time before them
// and lines before the first time at once; midnight runs on; a step back
// plays as 1 s.
TEST(LogReplay, OriginalPaceFromReceiverTimes) {
    std::vector<std::string> lines = {
        "$A\r\n", rmcAt("235958.500"), "$B\r\n",           rmcAt("235959.500"), rmcAt("000000.000"),
        "$C\r\n", rmcAt("235000.000"), rmcAt("235000.200")};
    auto s = scheduleReplay(lines, 0);
    std::vector<double> expect = {0, 0, 0, 1.0, 1.5, 1.5, 2.5, 2.7};
    ASSERT_EQ(s.size(), expect.size());
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_NEAR(s[i].at, expect[i], 1e-9) << i;
    EXPECT_EQ(s[2].bytes, "$B\r\n");
}

TEST(LogReplay, FixedLineRateAndLogsWithoutTimes) {
    std::vector<std::string> lines = {rmcAt("120000.000"), "$X\r\n", rmcAt("120005.000")};
    auto fixed = scheduleReplay(lines, 4);
    EXPECT_DOUBLE_EQ(fixed[2].at, 0.5);
    // Without times: the line speed, 10 bits a byte (50 bytes at 4800 baud).
    const std::string fifty = std::string(48, 'x') + "\r\n";
    auto untimed = scheduleReplay({fifty, fifty, fifty}, 0, 4800);
    EXPECT_NEAR(untimed[2].at, 0.312, 1e-9);
    auto split = splitLogLines("a\r\nb\nc");
    EXPECT_EQ(split, (std::vector<std::string>{"a\r\n", "b\n", "c"}));
}
