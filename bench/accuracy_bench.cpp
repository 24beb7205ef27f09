// The accuracy observer and the Accuracy window at the size of a day's
// bench run: 864,000 fixes (24 hours at 10 Hz), each a GGA and a GST.
//
//   accuracy_bench store POINTS     feeds POINTS epochs to the observer;
//                                   prints the bytes it holds, per point,
//                                   the growth of the resident memory and the
//                                   time per line observed
//   accuracy_bench paint POINTS     then computes the figures and paints the
//                                   scatter (760 x 500) and the time plot
//                                   (760 x 250) five times each; prints the
//                                   medians
//   accuracy_bench monitor POINTS SECONDS [window]
//                                   then goes on feeding 10 epochs a second
//                                   from the message loop for SECONDS, the Accuracy
//                                   window open with "window"; prints the
//                                   process's CPU time as a share of one core
//
// Output: one line of key=value pairs.
#include "nmea/AccuracyFigures.h"
#include "nmea/AccuracyObserver.h"
#include "ui/accuracy/AccuracyPaint.h"
#include "ui/accuracy/AccuracyWnd.h"

#include "starvane/Harness.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

long vmRssKb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (!std::strncmp(line, "VmRSS:", 6)) kb = std::atol(line + 6);
    std::fclose(f);
    return kb;
}

double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// A still receiver at 48 N with noise of about 2 m, 10 epochs a second.
class Feeder {
  public:
    // The lines of epoch k: GGA and GST.
    void Epoch(long k, CAccuracyObserver& obs) {
        const long ms = (k * 100) % 86400000;
        char time[16];
        std::snprintf(time, sizeof time, "%02ld%02ld%02ld.%02ld", ms / 3600000, ms / 60000 % 60,
                      ms / 1000 % 60, ms % 1000 / 10);
        const double north = Noise() * 2 / 1852.0 * 60 / 60; // metres to minutes of latitude
        const double east = Noise() * 2 / (1852.0 * 0.6691);
        char body[160];
        std::snprintf(body, sizeof body,
                      "GPGGA,%s,4807.%07.0f,N,01131.%07.0f,E,1,10,0.9,%.3f,M,47.0,M,,", time,
                      (0.0380 + north) * 1e7, (0.5678 + east) * 1e7, 520 + Noise() * 4);
        Send(body, obs);
        std::snprintf(body, sizeof body, "GPGST,%s,2.5,2.0,2.0,0.0,2.00,2.00,4.00", time);
        Send(body, obs);
    }

  private:
    double Noise() {
        double sum = 0;
        for (int i = 0; i < 4; ++i) {
            m_State = m_State * 6364136223846793005ull + 1442695040888963407ull;
            sum += (m_State >> 11) * (1.0 / 9007199254740992.0);
        }
        return (sum - 2.0) * 1.7320508075688772;
    }
    void Send(const char* body, CAccuracyObserver& obs) {
        int x = 0;
        for (const char* p = body; *p; ++p)
            x ^= static_cast<unsigned char>(*p);
        char line[200];
        const int n = std::snprintf(line, sizeof line, "$%s*%02X\r\n", body, x);
        for (int i = 0; i < n; ++i)
            m_Wide[i] = static_cast<WCHAR>(static_cast<unsigned char>(line[i]));
        obs.Observe(m_Wide, n);
    }
    unsigned long long m_State = 7;
    WCHAR m_Wide[200];
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

Feeder g_Feeder;

// Fills the observer; prints what it holds.
void store(long points) {
    const long rss0 = vmRssKb();
    const auto start = Clock::now();
    for (long k = 0; k < points; ++k)
        g_Feeder.Epoch(k, g_AccuracyObserver);
    const double ms = msSince(start);
    const SIZE_T bytes = g_AccuracyObserver.StorageBytes();
    std::printf("mode=store points=%d storage_bytes=%lu bytes_per_point=%.1f rss_growth_kb=%ld "
                "ns_per_line=%.0f ",
                g_AccuracyObserver.Count(), static_cast<unsigned long>(bytes),
                static_cast<double>(bytes) / g_AccuracyObserver.Count(), vmRssKb() - rss0,
                ms * 1e6 / (2.0 * points));
}

int paint() {
    AccuracySettings settings;
    AccuracyFigures figures;
    AccuracyOffsets offsets;
    std::vector<double> compute, scatter, series;
    HDC hdc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(hdc, 760, 500);
    HGDIOBJ old = SelectObject(hdc, bitmap);
    const RECT scatterRect = {0, 0, 760, 500}, seriesRect = {0, 0, 760, 250};
    for (int run = 0; run < 5; ++run) {
        auto t = Clock::now();
        ComputeAccuracy(g_AccuracyObserver, settings, &figures, &offsets);
        compute.push_back(msSince(t));
        t = Clock::now();
        PaintScatter(hdc, scatterRect, g_AccuracyObserver, figures, offsets,
                     AccuracyScaleMetres(AutoScaleIndex(figures)), TEXT("auto"));
        scatter.push_back(msSince(t));
        t = Clock::now();
        PaintSeries(hdc, seriesRect, offsets);
        series.push_back(msSince(t));
    }
    SelectObject(hdc, old);
    DeleteObject(bitmap);
    DeleteDC(hdc);
    std::printf("compute_ms=%.1f scatter_ms=%.1f series_ms=%.1f work_kb=%lu cep50=%.3f\n",
                median(compute), median(scatter), median(series),
                static_cast<unsigned long>(offsets.index.capacity() * 24 / 1024), figures.cep50);
    return 0;
}

long g_NextEpoch = 0;

int monitor(double seconds, bool window) {
    g_hInstance = GetModuleHandleW(nullptr);
    if (window) g_AccuracyWnd.Open();
    // The message loop, with an epoch fed every 100 ms as a receiver's
    // lines would come.
    auto loop = [](double s) {
        const auto begin = Clock::now();
        const auto end = begin + std::chrono::duration<double>(s);
        const long first = g_NextEpoch;
        MSG msg;
        while (Clock::now() < end) {
            while (g_NextEpoch < first + static_cast<long>(msSince(begin) / 100))
                g_Feeder.Epoch(g_NextEpoch++, g_AccuracyObserver);
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            Sleep(5);
        }
    };
    loop(2);
    const double cpu0 = cpuSeconds();
    const auto start = Clock::now();
    loop(seconds);
    const double wall = msSince(start) / 1000;
    const double cpu = cpuSeconds() - cpu0;
    std::printf("window=%d seconds=%.1f cpu_share_pct=%.2f rss_kb=%ld points_shown=%d "
                "epochs_fed=%ld\n",
                window ? 1 : 0, wall, 100 * cpu / wall, vmRssKb(), g_AccuracyWnd.m_Figures.nPoints,
                g_NextEpoch);
    g_AccuracyWnd.Close();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    winapi::initialize(qtArgc, argv);
    if (argc >= 3 && !std::strcmp(argv[1], "store")) {
        store(std::atol(argv[2]));
        std::printf("\n");
        return 0;
    }
    if (argc >= 3 && !std::strcmp(argv[1], "paint")) {
        store(std::atol(argv[2]));
        return paint();
    }
    if (argc >= 4 && !std::strcmp(argv[1], "monitor")) {
        const long points = std::atol(argv[2]);
        store(points);
        g_NextEpoch = points;
        return monitor(std::atof(argv[3]), argc >= 5 && !std::strcmp(argv[4], "window"));
    }
    std::fputs("usage: accuracy_bench store POINTS | paint POINTS | monitor POINTS SECONDS "
               "[window]\n",
               stderr);
    return 2;
}
