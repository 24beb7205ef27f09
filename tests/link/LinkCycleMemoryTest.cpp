// A link opened and closed a thousand times: every reader's thread ends and
// leaves no message queue behind, and the process does not grow with the
// cycles.
#include "LinkFixture.h"

#include "core/MessageQueue.h"

#include <cstdio>
#include <thread>

using namespace linktest;

namespace {

// Resident memory in kB, from /proc.
long residentKb() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    const bool ok = std::fscanf(f, "%ld %ld", &pages, &resident) == 2;
    std::fclose(f);
    return ok ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// Sanitizers keep freed memory aside, so resident memory says little there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryMeaningful = false;
#else
constexpr bool kResidentMemoryMeaningful = true;
#endif

} // namespace

TEST_F(LinkTest, AThousandOpenedAndClosedLinksLeaveNoQueueAndNoGrowth) {
    Pty& pty = addPort("Cycling");
    enumerate();
    selectPort(pty);
    winapi::sentMessagesWaiting(); // the UI thread's queue exists
    const size_t queuesBefore = winapi::messageQueueCount();
    long residentAfterWarmUp = 0;
    for (int i = 0; i < 1000; i++) {
        // Opening a link drops the one open before it, with its reader.
        std::u16string text = selectedPortText();
        ASSERT_EQ(OpenLink(MainWindowLink(hMain_), text.data(), 8), 1) << "cycle " << i;
        // Each reader hands over a line, so each has had a queue.
        const size_t want = lines_.size() + 1;
        pty.send("$GPTXT,01,01,02,cycle*00\r\n");
        const int64_t end = nowMs() + 3000;
        while (lines_.size() < want && nowMs() < end) {
            testsupport::pumpMessages(0);
            std::this_thread::yield();
        }
        ASSERT_EQ(lines_.size(), want) << "cycle " << i;
        if (i == 99) residentAfterWarmUp = residentKb();
    }
    CloseLink();
    // A stopped reader ends within its read time-out; its queue goes with it.
    EXPECT_TRUE(pumpUntil([&] { return winapi::messageQueueCount() <= queuesBefore; }, 10000))
        << winapi::messageQueueCount() << " queues, " << queuesBefore << " before";
    const long growthKb = residentKb() - residentAfterWarmUp;
    std::printf("[ measure  ] 1000 link cycles: %zu queues (%zu before), resident +%ld kB after "
                "the first 100\n",
                winapi::messageQueueCount(), queuesBefore, growthKb);
    if (kResidentMemoryMeaningful) {
        EXPECT_LT(growthKb, 8 * 1024);
    }
}
