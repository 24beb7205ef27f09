/*
 * Checks the layer's string helpers, MulDiv's rounding, and that the last error is kept per
 * thread, against fixed expected values.
 */
#include <windows.h>

#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <thread>

TEST(Strings, LstrcpynCopiesAtMostNMinusOneAndTerminates) {
    struct Case {
        int n;
        std::u16string expected;
    } cases[] = {{6, u"hello"}, {99, u"hello"}, {5, u"hell"}, {2, u"h"}, {1, u""}};
    for (const auto& c : cases) {
        WCHAR buf[8];
        // Filled with '#' so any write past the terminator shows.
        for (auto& ch : buf)
            ch = u'#';
        EXPECT_EQ(lstrcpynW(buf, u"hello", c.n), buf);
        EXPECT_EQ(std::u16string(buf), c.expected) << "n=" << c.n;
        // The slot after the terminator stays '#': for n=5, "hell" ends at index 4, so buf[5] is
        // checked; for n of 6 or more the terminator is at 5, so buf[6] is checked.
        EXPECT_EQ(buf[c.n < 6 ? c.n : 6], u'#') << "wrote past the terminator, n=" << c.n;
    }
    WCHAR untouched[2] = {u'x', 0};
    // n=0 writes nothing, not even a terminator.
    lstrcpynW(untouched, u"abc", 0);
    EXPECT_EQ(untouched[0], u'x');
}

TEST(Strings, LengthCopyConcatCompare) {
    WCHAR buf[32];
    lstrcpyW(buf, u"Log ");
    lstrcatW(buf, u"File:");
    EXPECT_EQ(std::u16string(buf), u"Log File:");
    EXPECT_EQ(lstrlenW(buf), 9);
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(lstrcmpW(u"Log File", u"Log File"), 0);
    EXPECT_LT(lstrcmpW(u"COM3", u"COM4"), 0);
    EXPECT_GT(lstrcmpW(u"COM10", u"COM1"), 0);
    EXPECT_LT(lstrcmpW(u"", u"a"), 0);
}

TEST(Strings, MulDivRoundsHalfAwayFromZero) {
    struct Case {
        int a, b, c, expected;
    } cases[] = {
        {10, 3, 4, 8},
        {-10, 3, 4, -8},
        {10, -3, 4, -8},
        {10, 3, -4, -8},
        {7, 1, 2, 4},
        {-7, 1, 2, -4},
        {5, 1, 3, 2},
        {6, 8, 16, 3},
        {1, 1, 0, -1},
        {INT_MAX, 2, 1, -1},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {120, 6, 4, 180},
        {-2, 1, 4, -1},
    };
    // Each case rounds a*b/c half away from zero: 10*3/4=7.5 gives 8, and -2/4=-0.5 gives -1;
    // dividing by 0 or a quotient past int gives -1, while INT_MAX*INT_MAX/INT_MAX gives INT_MAX.
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(LastError, IsPerThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    // seen starts at 1, so 0 proves the thread read its own error, which was never set.
    DWORD seen = 1;
    std::thread([&] { seen = GetLastError(); }).join();
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}
