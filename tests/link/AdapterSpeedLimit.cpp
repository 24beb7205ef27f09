/*
 * Holds the rate limit that the tcsetattr wrapper reads: building an AdapterSpeedLimit sets it and
 * destroying it sets it back to 0. The wrapper passes a request through unchanged unless a limit
 * is set and the requested output speed's rate is above it. In that case it applies the request's
 * other settings but puts back the line's current input and output speeds.
 */
#include "AdapterSpeedLimit.h"

#include <atomic>
#include <termios.h>

namespace {

std::atomic<unsigned> g_maxRate{0}; // 0: no limit

// Speeds missing from the table give 0, which is never above a limit, so such requests pass
// through.
unsigned rateOf(speed_t speed) {
    const struct {
        speed_t speed;
        unsigned rate;
    } rates[] = {{B1200, 1200},   {B2400, 2400},     {B4800, 4800},
                 {B9600, 9600},   {B19200, 19200},   {B38400, 38400},
                 {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};
    for (const auto& r : rates)
        if (r.speed == speed) return r.rate;
    return 0;
}

} // namespace

AdapterSpeedLimit::AdapterSpeedLimit(unsigned maxRate) {
    g_maxRate = maxRate;
}

AdapterSpeedLimit::~AdapterSpeedLimit() {
    g_maxRate = 0;
}

extern "C" int __real_tcsetattr(int fd, int action, const struct termios* t);

extern "C" int __wrap_tcsetattr(int fd, int action, const struct termios* t) {
    const unsigned limit = g_maxRate;
    if (!limit || !t || rateOf(cfgetospeed(t)) <= limit) return __real_tcsetattr(fd, action, t);
    struct termios now;
    // If the current settings cannot be read, the request goes through as asked.
    if (tcgetattr(fd, &now) != 0) return __real_tcsetattr(fd, action, t);
    struct termios kept = *t;
    cfsetispeed(&kept, cfgetispeed(&now));
    cfsetospeed(&kept, cfgetospeed(&now));
    return __real_tcsetattr(fd, action, &kept);
}
