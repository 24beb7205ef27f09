#include "HistoryJson.h"

#include <cstdio>

#include "JsonOut.h"
#include "nmea/SignalObserver.h"

constexpr ULONGLONG DAY_MS = 86400000;

CHistoryJson::CHistoryJson() : m_pObserver(new CSignalObserver) {
    m_pObserver->Reset(0);
}

CHistoryJson::~CHistoryJson() = default;

void CHistoryJson::Line(LPCWSTR line, int length) {
    const LONG t = ReceiverTimeOfLine(line, length);
    if (t >= 0) m_Clock.Take(t);
    if (!m_Clock.Known()) return;
    // The observer's tick is the receiver's running time (a log is read far
    // faster than it was received).
    m_pObserver->Observe(line, length, static_cast<DWORD>(m_Clock.Now()));
    Collect();
}

void CHistoryJson::Collect() {
    const CSignalObserver& obs = *m_pObserver;
    for (; m_dwWritten < obs.SamplesTaken(); ++m_dwWritten) {
        // The ring keeps the last samples; one line may make many (a gap in
        // the log), never more than the ring holds.
        const DWORD behind = obs.SamplesTaken() - m_dwWritten;
        if (behind > static_cast<DWORD>(obs.SampleCount())) continue;
        const SignalSample& s = obs.Sample(obs.SampleCount() - static_cast<int>(behind));
        // A sample taken at a second's end sums up the second before it.
        m_Samples.push_back(
            SampleJson(s, (static_cast<ULONGLONG>(s.dwTick) + DAY_MS - 1000) % DAY_MS));
    }
}

static std::string Dop(WORD hundredths) {
    if (hundredths == SIG_NO_DOP) return "null";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2f", hundredths / 100.0);
    return buf;
}

std::string SampleJson(const SignalSample& s, ULONGLONG second) {
    char buf[160];
    const unsigned secs = static_cast<unsigned>(second / 1000);
    std::snprintf(buf, sizeof buf, "{\"t\":\"%02u:%02u:%02u\",\"fix\":", secs / 3600,
                  secs / 60 % 60, secs % 60);
    std::string out = buf;
    out += jsonString(FixKindName(s.fix));
    out += ",\"hdop\":" + Dop(s.wHdop) + ",\"pdop\":" + Dop(s.wPdop) + ",\"systems\":{";
    bool first = true;
    for (int system = 0; system < SIGSYS_COUNT; ++system) {
        if (!s.inView[system] && !s.used[system]) continue;
        std::snprintf(buf, sizeof buf, "%s:{\"in_view\":%d,\"used\":%d,\"mean_signal\":%d}",
                      jsonString(SignalSystemName(system)).c_str(), s.inView[system],
                      s.used[system], s.meanSignal[system]);
        out += (first ? "" : ",") + std::string(buf);
        first = false;
    }
    return out + "}}\n";
}
