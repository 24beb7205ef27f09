// Pseudo-terminals take every line speed. To play a serial adapter that
// cannot do the faster rates, the link tests wrap tcsetattr: while a limit is
// set, a request above it is applied with the line speed left as it was, and
// still succeeds, as tcsetattr does when a driver took only part of it.
#pragma once

class AdapterSpeedLimit {
  public:
    explicit AdapterSpeedLimit(unsigned maxRate);
    ~AdapterSpeedLimit();
    AdapterSpeedLimit(const AdapterSpeedLimit&) = delete;
    AdapterSpeedLimit& operator=(const AdapterSpeedLimit&) = delete;
};
