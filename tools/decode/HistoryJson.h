// starvane-decode --history: the signal observer's history of a log, one
// sample per second of the receiver's own time, as JSON lines.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "nmea/ReceiverClock.h"

class CSignalObserver;

class CHistoryJson {
  public:
    CHistoryJson();
    ~CHistoryJson();
    // One received line (its line end included). Lines before the first
    // receiver time are not observed: the history has no clock for them.
    void Line(LPCWSTR line, int length);
    // The samples taken so far, one JSON object each.
    const std::vector<std::string>& Samples() const { return m_Samples; }

  private:
    void Collect();

    std::unique_ptr<CSignalObserver> m_pObserver;
    CReceiverClock m_Clock;
    DWORD m_dwWritten = 0; // samples written out
    std::vector<std::string> m_Samples;
};

// One sample as JSON: {"t": "hh:mm:ss", "fix", "hdop", "pdop", "systems":
// {"GPS": {"in_view", "used", "mean_signal"}, ...}} with the systems that
// have a satellite in view or used, and a line feed. `second` is the time of
// day (ms) of the
// second the sample sums up.
std::string SampleJson(const struct SignalSample& sample, ULONGLONG second);
