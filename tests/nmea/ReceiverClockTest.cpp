// The receiver's time read off its sentences, and the running clock made of
// it across midnight and restarts.
#include <gtest/gtest.h>

#include "NmeaTestUtil.h"
#include "nmea/ReceiverClock.h"

namespace {

TEST(ReceiverClockTest, TimeOfEachTimedSentence) {
    struct Case {
        std::string line;
        LONG ms;
    };
    const Case cases[] = {
        {Nmea("$GNRMC,235959.50,A,4807.038,N,01131.000,E,0.0,0.0,010120,,,A"), 86399500},
        {Nmea("$GPGGA,120000.1,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), 43200100},
        {Nmea("$GNGNS,000001.25,4807.038,N,01131.000,E,AA,12,0.9,545.4,46.9,,"), 1250},
        {Nmea("$GPGLL,4807.038,N,01131.000,E,081530.000,A,A"), 29730000},
        {Nmea("$GPZDA,081530,13,12,2026,00,00"), 29730000},
        {"$GPRMC,081530.000,A,4807.038,N,01131.000,E,0.0,0.0,010120,,,A*00\r\n", -1}, // checksum
        {Nmea("$GPGSV,1,1,00"), -1},
        {Nmea("$PSRF,081530.000"), -1},
        {Nmea("$GPRMC,,V,,,,,,,,,,N"), -1},     // no time yet
        {Nmea("$GPRMC,2500,V,,,,,,,,,,N"), -1}, // not a time
        {Nmea("$GPGGA"), -1},
    };
    for (const Case& c : cases) {
        const std::u16string w = signExtended(c.line);
        EXPECT_EQ(ReceiverTimeOfLine(w.c_str(), static_cast<int>(w.size())), c.ms) << c.line;
    }
}

TEST(ReceiverClockTest, RunsOnAcrossMidnightAndHoldsOnAStepBack) {
    CReceiverClock clock;
    EXPECT_FALSE(clock.Known());
    const struct {
        LONG ofDay;
        ULONGLONG now;
    } steps[] = {
        {86398000, 86398000}, {86399900, 86399900}, // 23:59:59.9
        {100, 86400100},                            // 00:00:00.1, the next day
        {1100, 86401100},     {500, 86401100},      // a restart back in time: the clock holds
        {1500, 86402100},
    };
    for (const auto& s : steps)
        EXPECT_EQ(clock.Take(s.ofDay), s.now) << s.ofDay;
    EXPECT_TRUE(clock.Known());
}

} // namespace
