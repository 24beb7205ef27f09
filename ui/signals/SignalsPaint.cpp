/*
 * Paints the three areas of a signals view onto a given DC from a CSignalObserver: a satellite
 * table, history charts and stream-health figures. It also builds one-line text summaries of the
 * same data. Each Paint function first fills its rectangle with the background and sets
 * transparent text, then lays rows out top to bottom at fixed pixel offsets. BuildSignalColumns
 * maps each system's signal ids to shared columns by name, so the table header and every satellite
 * row put a signal in the same column. The history charts share one Plot, whose x axis counts
 * seconds back from the newest sample's tick.
 */
#include "ui/signals/SignalsPaint.h"

#include "base/PaintKit.h"
#include "nmea/NmeaText.h"

namespace {

constexpr int HEALTH_ROW = 16;
constexpr int HEALTH_VALUE_X = 170;
constexpr int HEALTH_BAR_W = 200;
constexpr int HEALTH_TYPE_W = 124;
constexpr int HIGH_LOAD_PERCENT = 90;

// A value in hundredths as "1.25".
void FormatHundredths(WORD v, LPWSTR out) {
    // SIG_NO_DOP prints as "-"; otherwise 125 prints "1.25" and 7 prints "0.07".
    if (v == SIG_NO_DOP)
        lstrcpynW(out, TEXT("-"), 2);
    else
        wsprintfW(out, TEXT("%d.%02d"), v / 100, v % 100);
}

// ------------------------------------------------------------ satellites

void DrawTableHeader(HDC hdc, const RECT& rc, const SignalColumns& cols) {
    const int top = rc.top;
    const int bottom = top + SIGTAB_ROW;
    Text(hdc, rc.left + SIGTAB_LABEL_X, top, rc.left + SIGTAB_ELEV_X, bottom, TEXT("Sat"),
         SIGCOLOR_TEXT);
    Text(hdc, rc.left + SIGTAB_ELEV_X, top, rc.left + SIGTAB_AZIM_X, bottom, TEXT("Elev"),
         SIGCOLOR_TEXT);
    Text(hdc, rc.left + SIGTAB_AZIM_X, top, rc.left + SIGTAB_USED_X, bottom, TEXT("Azim"),
         SIGCOLOR_TEXT);
    Text(hdc, rc.left + SIGTAB_USED_X, top, rc.left + SIGTAB_SIGNAL_X, bottom, TEXT("Used"),
         SIGCOLOR_TEXT);
    // There is one header cell per shared signal column, in the order BuildSignalColumns found the
    // names.
    for (int c = 0; c < cols.nCount; ++c) {
        const int x = rc.left + SIGTAB_SIGNAL_X + c * SIGTAB_SIGNAL_W;
        Text(hdc, x, top, x + SIGTAB_SIGNAL_W, bottom, cols.names[c], SIGCOLOR_TEXT);
    }
    // A one-pixel rule along the bottom of the header row.
    Fill(hdc, rc.left, bottom - 1, rc.right, bottom, SIGCOLOR_AXIS);
}

void DrawSystemRow(HDC hdc, const RECT& rc, int y, int system, const CSignalObserver& obs) {
    const COLORREF color = SignalSystemColor(system);
    // A grid-coloured band with a 4-pixel strip in the system's colour at the left marks the start
    // of each system's group.
    Fill(hdc, rc.left, y + 1, rc.right, y + SIGTAB_ROW - 1, SIGCOLOR_GRID);
    Fill(hdc, rc.left, y + 1, rc.left + 4, y + SIGTAB_ROW - 1, color);
    WCHAR szText[96];
    wsprintfW(szText, TEXT("%s: %d in view, %d used"), SignalSystemName(system),
              obs.CountInView(system), obs.CountUsed(system));
    Text(hdc, rc.left + 8, y, rc.right, y + SIGTAB_ROW, szText, color);
}

void DrawSignalCell(HDC hdc, int x, int y, int value, BOOL used, COLORREF color) {
    WCHAR szText[8];
    // A signal that is tracked but has no value shows a dash and no bar.
    if (value == SIG_NO_VALUE) {
        Text(hdc, x + SIGTAB_BAR_W + 2, y, x + SIGTAB_SIGNAL_W, y + SIGTAB_ROW, TEXT("-"),
             SIGCOLOR_AXIS);
        return;
    }
    // The bar scales 0..60 dB-Hz onto SIGTAB_BAR_W, and higher values fill it. With a bar width of
    // 40, a value of 45 gives 45*40/60 = 30 pixels.
    const int width = (value > 60 ? 60 : value) * SIGTAB_BAR_W / 60;
    // Bars of satellites not used in the fix take the neutral colour instead of the system's
    // colour.
    Fill(hdc, x, y + 3, x + width, y + SIGTAB_ROW - 3, used ? color : SIGCOLOR_UNUSED_BAR);
    wsprintfW(szText, TEXT("%d"), value);
    Text(hdc, x + SIGTAB_BAR_W + 2, y, x + SIGTAB_SIGNAL_W, y + SIGTAB_ROW, szText, SIGCOLOR_TEXT);
}

void DrawSatelliteRow(HDC hdc, const RECT& rc, int y, int system, int number,
                      const CSignalObserver& obs, const SignalColumns& cols) {
    const COLORREF color = SignalSystemColor(system);
    const SignalSat& sat = obs.Sat(system, number);
    const BOOL used = obs.Used(system, number);
    const int bottom = y + SIGTAB_ROW;
    WCHAR szText[16];
    Fill(hdc, rc.left + 2, y + 3, rc.left + 10, bottom - 3, color);
    SignalSatLabel(system, number, szText, 16);
    Text(hdc, rc.left + SIGTAB_LABEL_X, y, rc.left + SIGTAB_ELEV_X, bottom, szText, SIGCOLOR_TEXT);
    // A negative elevation means no position is known, so both elevation and azimuth stay blank.
    if (sat.nElevation >= 0) {
        wsprintfW(szText, TEXT("%d"), sat.nElevation);
        Text(hdc, rc.left + SIGTAB_ELEV_X, y, rc.left + SIGTAB_AZIM_X, bottom, szText,
             SIGCOLOR_TEXT);
        wsprintfW(szText, TEXT("%d"), sat.nAzimuth);
        Text(hdc, rc.left + SIGTAB_AZIM_X, y, rc.left + SIGTAB_USED_X, bottom, szText,
             SIGCOLOR_TEXT);
    }
    // Used: a filled square; not used: its outline.
    const int ux = rc.left + SIGTAB_USED_X + 8;
    if (used)
        Fill(hdc, ux, y + 3, ux + 8, bottom - 3, color);
    else
        Frame(hdc, ux, y + 3, ux + 8, bottom - 3, SIGCOLOR_AXIS);
    // Ids with no value, or with no column, are skipped; an id has no column when the column limit
    // was reached before its name was met.
    for (int id = 0; id < SIG_IDS; ++id) {
        const int value = obs.SignalValue(system, number, id);
        const int c = cols.column[system][id];
        if (value < 0 || c < 0) continue;
        DrawSignalCell(hdc, rc.left + SIGTAB_SIGNAL_X + c * SIGTAB_SIGNAL_W, y, value, used, color);
    }
}

// ------------------------------------------------------------- history

struct Plot {
    // Right and bottom are the last pixels inside the plot, which is why frames and fills add 1 to
    // them.
    int left, top, right, bottom; // the plot's pixels: right and bottom inside
    DWORD dwNewest;               // tick of the newest sample (time 0)
};

int PlotX(const Plot& plot, DWORD tick) {
    // The unsigned subtraction still gives the right age after the tick counter wraps; the age is
    // cut to whole seconds.
    const LONG ago = static_cast<LONG>((plot.dwNewest - tick) / 1000);
    // Samples older than SIGHIST_SECONDS land left of plot.left.
    return plot.right - ago * (plot.right - plot.left) / SIGHIST_SECONDS;
}

int PlotY(const Plot& plot, int value, int maxValue) {
    // Values above maxValue are clamped to the top edge; 0 lands on the bottom row. maxValue must
    // not be 0, and every caller passes at least 5.
    if (value > maxValue) value = maxValue;
    return plot.bottom - value * (plot.bottom - plot.top) / maxValue;
}

void DrawPlotFrame(HDC hdc, const Plot& plot, LPCWSTR title, int maxValue, LPCWSTR maxText) {
    Text(hdc, plot.left, plot.top - SIGHIST_TITLE, plot.right, plot.top, title, SIGCOLOR_TEXT);
    // Grid at half height, axes left and bottom.
    const int mid = PlotY(plot, maxValue / 2, maxValue);
    Fill(hdc, plot.left, mid, plot.right + 1, mid + 1, SIGCOLOR_GRID);
    Fill(hdc, plot.left - 1, plot.top, plot.left, plot.bottom + 1, SIGCOLOR_AXIS);
    Fill(hdc, plot.left - 1, plot.bottom + 1, plot.right + 1, plot.bottom + 2, SIGCOLOR_AXIS);
    // Axis labels are right-aligned in the SIGHIST_LEFT margin, centred on the top and bottom
    // rows.
    Text(hdc, plot.left - SIGHIST_LEFT, plot.top - 6, plot.left - 3, plot.top + 6, maxText,
         SIGCOLOR_TEXT, DT_RIGHT);
    Text(hdc, plot.left - SIGHIST_LEFT, plot.bottom - 6, plot.left - 3, plot.bottom + 6, TEXT("0"),
         SIGCOLOR_TEXT, DT_RIGHT);
}

// One series as lines through its samples; a sample without a value
// (`valueOf` gives -1) breaks the line.
template <typename ValueOf>
void DrawSeries(HDC hdc, const Plot& plot, const CSignalObserver& obs, int maxValue, COLORREF color,
                int width, ValueOf valueOf) {
    // n never exceeds SampleCount, so this buffer holds every point as long as SampleCount is at
    // most SIG_HISTORY.
    static POINT points[SIG_HISTORY];
    HPEN pen = CreatePen(PS_SOLID, width, color);
    HGDIOBJ old = SelectObject(hdc, pen);
    int n = 0;
    // Runs of two or more points become a polyline. A lone point is filled as a width-sized
    // square, because Polyline draws nothing for one point.
    auto flush = [&]() {
        if (n >= 2) Polyline(hdc, points, n);
        if (n == 1)
            Fill(hdc, points[0].x, points[0].y, points[0].x + width, points[0].y + width, color);
        n = 0;
    };
    for (int i = 0; i < obs.SampleCount(); ++i) {
        const SignalSample& s = obs.Sample(i);
        const int v = valueOf(s);
        if (v < 0) {
            flush();
            continue;
        }
        points[n].x = PlotX(plot, s.dwTick);
        points[n].y = PlotY(plot, v, maxValue);
        ++n;
    }
    flush();
    SelectObject(hdc, old);
    DeleteObject(pen);
}

void DrawTimeAxis(HDC hdc, const Plot& plot, int axisTop) {
    // Draws a tick every minute, longer and labelled every fifth minute. With SIGHIST_SECONDS 600
    // this gives 11 ticks labelled "now", "-5 min" and "-10 min".
    for (int minute = 0; minute <= SIGHIST_SECONDS / 60; ++minute) {
        const int x = plot.right - minute * 60 * (plot.right - plot.left) / SIGHIST_SECONDS;
        const int length = minute % 5 == 0 ? 5 : 3;
        Fill(hdc, x, axisTop, x + 1, axisTop + length, SIGCOLOR_AXIS);
        if (minute % 5) continue;
        WCHAR szText[16];
        if (minute == 0)
            lstrcpynW(szText, TEXT("now"), 16);
        else
            wsprintfW(szText, TEXT("-%d min"), minute);
        Text(hdc, x - 30, axisTop + 4, x + 30, axisTop + SIGHIST_AXIS, szText, SIGCOLOR_TEXT,
             DT_CENTER);
    }
}

// Finds the largest count of a single system in any sample, not a total over systems.
int MaxInView(const CSignalObserver& obs) {
    int most = 0;
    for (int i = 0; i < obs.SampleCount(); ++i)
        for (int system = 0; system < SIGSYS_COUNT; ++system)
            if (obs.Sample(i).inView[system] > most) most = obs.Sample(i).inView[system];
    return most;
}

// HDOP and PDOP share one scale, both in hundredths.
int MaxDop(const CSignalObserver& obs) {
    int most = 0;
    for (int i = 0; i < obs.SampleCount(); ++i) {
        const SignalSample& s = obs.Sample(i);
        if (s.wHdop != SIG_NO_DOP && s.wHdop > most) most = s.wHdop;
        if (s.wPdop != SIG_NO_DOP && s.wPdop > most) most = s.wPdop;
    }
    return most;
}

void DrawCountsChart(HDC hdc, const Plot& plot, const CSignalObserver& obs) {
    int most = MaxInView(obs);
    // Rounds up to a multiple of 5, with 5 as the least: a most of 12 gives 15, 15 stays 15, and 3
    // gives 5.
    const int maxValue = most < 5 ? 5 : (most + 4) / 5 * 5;
    WCHAR szMax[16];
    wsprintfW(szMax, TEXT("%d"), maxValue);
    DrawPlotFrame(hdc, plot, TEXT("Satellites in view (thin) and used (thick) per system"),
                  maxValue, szMax);
    for (int system = 0; system < SIGSYS_COUNT; ++system) {
        BOOL any = FALSE;
        // A system with no satellite in view or used in any sample draws no series.
        for (int i = 0; i < obs.SampleCount() && !any; ++i)
            any = obs.Sample(i).inView[system] || obs.Sample(i).used[system];
        if (!any) continue;
        const COLORREF color = SignalSystemColor(system);
        // In-view counts are drawn 1 pixel wide and used counts 2 pixels, in the same system
        // colour.
        DrawSeries(hdc, plot, obs, maxValue, color, 1,
                   [&](const SignalSample& s) { return (int)s.inView[system]; });
        DrawSeries(hdc, plot, obs, maxValue, color, 2,
                   [&](const SignalSample& s) { return (int)s.used[system]; });
    }
}

void DrawDopChart(HDC hdc, const Plot& plot, const CSignalObserver& obs) {
    const int most = MaxDop(obs);
    // The scale is in hundredths, at least 200 (DOP 2), rounded up to a whole DOP: a most of 345
    // gives 400, labelled "4".
    const int maxValue = most < 200 ? 200 : (most + 99) / 100 * 100;
    WCHAR szMax[16];
    wsprintfW(szMax, TEXT("%d"), maxValue / 100);
    DrawPlotFrame(hdc, plot, TEXT("HDOP (black) and PDOP (purple)"), maxValue, szMax);
    // PDOP is drawn first so HDOP lies on top where the lines meet.
    DrawSeries(hdc, plot, obs, maxValue, SIGCOLOR_PDOP, 1,
               [](const SignalSample& s) { return s.wPdop == SIG_NO_DOP ? -1 : (int)s.wPdop; });
    DrawSeries(hdc, plot, obs, maxValue, SIGCOLOR_HDOP, 1,
               [](const SignalSample& s) { return s.wHdop == SIG_NO_DOP ? -1 : (int)s.wHdop; });
}

void DrawSignalChart(HDC hdc, const Plot& plot, const CSignalObserver& obs) {
    DrawPlotFrame(hdc, plot, TEXT("Mean signal of the used satellites (dB-Hz)"), 60, TEXT("60"));
    // A mean of 0 counts as no value and breaks the line.
    DrawSeries(hdc, plot, obs, 60, SIGCOLOR_SIGNAL, 1,
               [](const SignalSample& s) { return s.meanUsed ? (int)s.meanUsed : -1; });
}

void DrawFixBand(HDC hdc, const Plot& plot, const CSignalObserver& obs) {
    Text(hdc, plot.left, plot.top - SIGHIST_TITLE, plot.right, plot.top, TEXT("Fix status"),
         SIGCOLOR_TEXT);
    Frame(hdc, plot.left - 1, plot.top - 1, plot.right + 2, plot.bottom + 2, SIGCOLOR_AXIS);
    for (int i = 0; i < obs.SampleCount(); ++i) {
        const SignalSample& s = obs.Sample(i);
        const int x = PlotX(plot, s.dwTick);
        // Each sample colours the span up to the next sample's x, at least one pixel wide; the
        // last sample is one pixel wide.
        const int next = i + 1 < obs.SampleCount() ? PlotX(plot, obs.Sample(i + 1).dwTick) : x + 1;
        Fill(hdc, x, plot.top, next > x ? next : x + 1, plot.bottom + 1, FixKindColor(s.fix));
    }
}

// ---------------------------------------------------------- stream health

void HealthRow(HDC hdc, const RECT& rc, int row, LPCWSTR label, LPCWSTR value) {
    // Rows are HEALTH_ROW pixels tall, starting 4 pixels below the area's top.
    const int y = rc.top + 4 + row * HEALTH_ROW;
    Text(hdc, rc.left + 6, y, rc.left + HEALTH_VALUE_X, y + HEALTH_ROW, label, SIGCOLOR_TEXT);
    Text(hdc, rc.left + HEALTH_VALUE_X, y, rc.right, y + HEALTH_ROW, value, SIGCOLOR_TEXT);
}

void DrawLoadBar(HDC hdc, const RECT& rc, int row, int percent) {
    const int y = rc.top + 4 + row * HEALTH_ROW;
    const int left = rc.left + HEALTH_VALUE_X;
    Frame(hdc, left, y + 3, left + HEALTH_BAR_W + 2, y + HEALTH_ROW - 3, SIGCOLOR_AXIS);
    // A negative percent means no line speed is known, so the frame is left empty.
    if (percent < 0) return;
    // The percent is clamped to 100 and scaled onto HEALTH_BAR_W, so 50% fills 100 pixels; above
    // 90% the bar takes the high-load colour.
    const int width = (percent > 100 ? 100 : percent) * HEALTH_BAR_W / 100;
    Fill(hdc, left + 1, y + 4, left + 1 + width, y + HEALTH_ROW - 4,
         percent > HIGH_LOAD_PERCENT ? SIGCOLOR_LOAD_HIGH : SIGCOLOR_LOAD_OK);
}

} // namespace

COLORREF SignalSystemColor(int system) {
    // COLORREF values are 0x00BBGGRR, so 0xC04020 has its largest part in blue.
    static const COLORREF colors[SIGSYS_COUNT] = {
        0xC04020, // GPS: blue
        0x909090, // SBAS: grey
        0x2020D0, // GLONASS: red
        0x0090E0, // Galileo: orange
        0x20A020, // BeiDou: green
        0xB020B0, // QZSS: purple
        0x808000, // NavIC: teal
        0x404040, // others: dark grey
    };
    // An out-of-range system gets the same dark grey as the last entry.
    return system >= 0 && system < SIGSYS_COUNT ? colors[system] : 0x404040;
}

COLORREF FixKindColor(int fix) {
    static const COLORREF colors[FIXKIND_COUNT] = {
        0xD8D8D8, // unknown
        0x0000E0, // no fix: red
        0x00C0C0, // dead reckoning: olive
        0x00C0FF, // 2D: amber
        0x00B000, // 3D: green
        0xC08000, // DGPS: blue
        0xFF8080, // RTK float: light blue
        0x800000, // RTK fixed: navy
    };
    // An out-of-range fix kind is drawn in the colour for unknown.
    return fix >= 0 && fix < FIXKIND_COUNT ? colors[fix] : colors[0];
}

void BuildSignalColumns(const CSignalObserver& obs, SignalColumns* out) {
    out->nCount = 0;
    for (int system = 0; system < SIGSYS_COUNT; ++system)
        for (int id = 0; id < SIG_IDS; ++id) {
            // Every entry is set to -1 first, so signals not seen, and signals left out when the
            // columns are full, have no column.
            out->column[system][id] = -1;
            // SignalsSeen is a bit mask with one bit per signal id.
            if (!(obs.SignalsSeen(system) & (1u << id))) continue;
            LPCWSTR name = SignalName(system, id);
            int c = 0;
            // Matching is by name, so the same signal name in two systems shares one column.
            while (c < out->nCount && lstrcmpW(out->names[c], name) != 0)
                ++c;
            if (c == out->nCount) {
                // Once SIGTAB_MAX_COLUMNS names exist, further new names are dropped.
                if (c == SIGTAB_MAX_COLUMNS) continue;
                out->names[out->nCount++] = name;
            }
            out->column[system][id] = static_cast<signed char>(c);
        }
}

void PaintSatellitesArea(HDC hdc, const RECT& rc, const CSignalObserver& obs) {
    Fill(hdc, rc.left, rc.top, rc.right, rc.bottom, SIGCOLOR_BACK);
    SetBkMode(hdc, TRANSPARENT);
    SignalColumns cols;
    BuildSignalColumns(obs, &cols);
    DrawTableHeader(hdc, rc, cols);
    int y = rc.top + SIGTAB_ROW;
    // Systems with nothing in view are skipped; drawing stops once y reaches the area's bottom.
    for (int system = 0; system < SIGSYS_COUNT && y < rc.bottom; ++system) {
        if (!obs.CountInView(system)) continue;
        DrawSystemRow(hdc, rc, y, system, obs);
        y += SIGTAB_ROW;
        // Satellite numbers start at 1; number 0 is never listed.
        for (int n = 1; n < SIG_SAT_NUMBERS && y < rc.bottom; ++n) {
            if (!obs.InView(system, n)) continue;
            DrawSatelliteRow(hdc, rc, y, system, n, obs, cols);
            y += SIGTAB_ROW;
        }
    }
}

void PaintHistoryArea(HDC hdc, const RECT& rc, const CSignalObserver& obs) {
    Fill(hdc, rc.left, rc.top, rc.right, rc.bottom, SIGCOLOR_BACK);
    SetBkMode(hdc, TRANSPARENT);
    // The layout works upward from the bottom: time axis, then the fix band with its title, then
    // three equal charts in the remaining height.
    const int axisTop = rc.bottom - SIGHIST_AXIS;
    const int bandTop = axisTop - SIGHIST_BAND - 2;
    const int chartsBottom = bandTop - SIGHIST_TITLE - 2;
    // For example, 300 pixels above the band gives three charts of 100 pixels, each including its
    // title.
    const int chartHeight = (chartsBottom - rc.top) / 3;
    // The newest sample's tick is time 0 for every chart; with no samples it is 0.
    const DWORD newest = obs.SampleCount() ? obs.Sample(obs.SampleCount() - 1).dwTick : 0;
    Plot plot = {rc.left + SIGHIST_LEFT, 0, rc.right - SIGHIST_RIGHT - 1, 0, newest};
    for (int chart = 0; chart < 3; ++chart) {
        plot.top = rc.top + chart * chartHeight + SIGHIST_TITLE + 2;
        plot.bottom = rc.top + (chart + 1) * chartHeight - 4;
        // A chart too short to have any plot height is skipped.
        if (plot.bottom <= plot.top) continue;
        if (chart == 0) DrawCountsChart(hdc, plot, obs);
        if (chart == 1) DrawDopChart(hdc, plot, obs);
        if (chart == 2) DrawSignalChart(hdc, plot, obs);
    }
    plot.top = bandTop;
    plot.bottom = bandTop + SIGHIST_BAND - 1;
    DrawFixBand(hdc, plot, obs);
    // The time axis uses the band's left and right, which are the same as the charts'.
    DrawTimeAxis(hdc, plot, axisTop + 1);
}

void PaintHealthArea(HDC hdc, const RECT& rc, const CSignalObserver& obs, DWORD now) {
    Fill(hdc, rc.left, rc.top, rc.right, rc.bottom, SIGCOLOR_BACK);
    SetBkMode(hdc, TRANSPARENT);
    WCHAR szValue[128], szA[16], szB[16];
    wsprintfW(szValue, TEXT("%u (%u per second)"), obs.Lines(), obs.LinesPerSecond(now));
    HealthRow(hdc, rc, 0, TEXT("Lines"), szValue);
    const DWORD nmea = obs.NmeaLines();
    // The bad-checksum share is in tenths of a percent, computed in 64 bits: 3 bad out of 1200
    // gives 3000/1200 = 2, shown as "0.2". With no NMEA lines it is 0.
    FormatTenths(nmea ? static_cast<LONG>((ULONGLONG)obs.BadChecksums() * 1000 / nmea) : 0, szA);
    wsprintfW(szValue, TEXT("%u (%s%%)"), obs.BadChecksums(), szA);
    HealthRow(hdc, rc, 1, TEXT("Bad checksums"), szValue);
    wsprintfW(szValue, TEXT("%u"), obs.CutLines());
    HealthRow(hdc, rc, 2, TEXT("Lines cut at 255 characters"), szValue);
    wsprintfW(szValue, TEXT("%u"), obs.NonNmeaLines());
    HealthRow(hdc, rc, 3, TEXT("Non-NMEA lines"), szValue);
    // A negative percent means the baud rate is unknown.
    const int percent = obs.LinePercent(now);
    if (percent >= 0)
        wsprintfW(szValue, TEXT("%u, %d%% of %u baud"), obs.BytesPerSecond(now), percent,
                  obs.BaudRate());
    else
        wsprintfW(szValue, TEXT("%u (no line speed)"), obs.BytesPerSecond(now));
    HealthRow(hdc, rc, 4, TEXT("Bytes per second"), szValue);
    HealthRow(hdc, rc, 5, TEXT("Line load"), TEXT(""));
    DrawLoadBar(hdc, rc, 5, percent);
    // Milliseconds become tenths of a second: 2350 ms gives 23, shown as "2.3".
    FormatTenths(static_cast<LONG>(obs.LargestGapMs() / 100), szA);
    FormatTenths(static_cast<LONG>(obs.UsualIntervalMs() / 100), szB);
    wsprintfW(szValue, TEXT("%u (largest %s s, usual step %s s)"), obs.Gaps(), szA, szB);
    HealthRow(hdc, rc, 6, TEXT("Gaps in receiver time"), szValue);
    const LONG since = obs.SinceLastLine(now);
    if (since >= 0) {
        FormatTenths(since / 100, szA);
        wsprintfW(szValue, TEXT("%s s"), szA);
    } else {
        lstrcpynW(szValue, TEXT("no line yet"), 128);
    }
    HealthRow(hdc, rc, 7, TEXT("Since the last line"), szValue);
    // Sentence types: per second and in all, in columns.
    const int top = rc.top + 4 + 8 * HEALTH_ROW + 4;
    Text(hdc, rc.left + 6, top, rc.right, top + HEALTH_ROW,
         TEXT("Lines per second by sentence type (total)"), SIGCOLOR_TEXT);
    // As many HEALTH_TYPE_W columns as fit, and at least one.
    const int perRow =
        (rc.right - rc.left - 6) / HEALTH_TYPE_W > 0 ? (rc.right - rc.left - 6) / HEALTH_TYPE_W : 1;
    for (int i = 0; i < obs.TypeCount(); ++i) {
        // Types fill row by row: with 3 per row, type 4 goes in column 1 of the second row under
        // the heading.
        const int x = rc.left + 6 + (i % perRow) * HEALTH_TYPE_W;
        const int y = top + HEALTH_ROW * (1 + i / perRow);
        const SentenceTypeCount& t = obs.Type(i);
        wsprintfW(szValue, TEXT("%s %u (%u)"), t.szName, obs.TypePerSecond(i, now), t.dwCount);
        Text(hdc, x, y, x + HEALTH_TYPE_W, y + HEALTH_ROW, szValue, SIGCOLOR_TEXT);
    }
}

void FormatTenths(LONG tenths, LPWSTR out) {
    // 23 prints "2.3" and 5 prints "0.5".
    wsprintfW(out, TEXT("%d.%d"), tenths / 10, tenths % 10);
}

void SatellitesSummary(const CSignalObserver& obs, LPWSTR out, int capacity) {
    WCHAR szPart[96];
    // Each part is appended within `capacity`, so a long summary is cut rather than overrun.
    lstrcpynW(out, TEXT("Satellites:"), capacity);
    int total = 0;
    for (int system = 0; system < SIGSYS_COUNT; ++system) {
        const int inView = obs.CountInView(system), used = obs.CountUsed(system);
        // Systems with nothing in view and nothing used are left out; the total counts in-view
        // satellites only.
        if (!inView && !used) continue;
        total += inView;
        wsprintfW(szPart, TEXT(" %s %d in view %d used;"), SignalSystemName(system), inView, used);
        AppendText(out, capacity, szPart);
    }
    wsprintfW(szPart, TEXT(" total %d in view; signals"), total);
    AppendText(out, capacity, szPart);
    SignalColumns cols;
    BuildSignalColumns(obs, &cols);
    // Signal names come in the shared column order, comma-separated.
    for (int c = 0; c < cols.nCount; ++c) {
        AppendText(out, capacity, c ? TEXT(", ") : TEXT(" "));
        AppendText(out, capacity, cols.names[c]);
    }
}

void HistorySummary(const CSignalObserver& obs, LPWSTR out, int capacity) {
    WCHAR szText[256], szH[16], szP[16];
    const int n = obs.SampleCount();
    if (!n) {
        lstrcpynW(out, TEXT("History: no samples"), capacity);
        return;
    }
    // Only the newest sample is summarised, with in-view and used counts summed over all systems.
    const SignalSample& s = obs.Sample(n - 1);
    int inView = 0, used = 0;
    for (int system = 0; system < SIGSYS_COUNT; ++system) {
        inView += s.inView[system];
        used += s.used[system];
    }
    FormatHundredths(s.wHdop, szH);
    FormatHundredths(s.wPdop, szP);
    wsprintfW(
        szText,
        TEXT("History: %d samples; in view %d; used %d; HDOP %s; PDOP %s; mean signal %d; fix %s"),
        n, inView, used, szH, szP, s.meanUsed, FixKindName(s.fix));
    lstrcpynW(out, szText, capacity);
}

void HealthSummary(const CSignalObserver& obs, DWORD now, LPWSTR out, int capacity) {
    WCHAR szText[512], szShare[16], szSince[16];
    const DWORD nmea = obs.NmeaLines();
    FormatTenths(nmea ? static_cast<LONG>((ULONGLONG)obs.BadChecksums() * 1000 / nmea) : 0,
                 szShare);
    const LONG since = obs.SinceLastLine(now);
    // With no line yet, the time since the last line shows "0.0".
    FormatTenths(since >= 0 ? since / 100 : 0, szSince);
    wsprintfW(
        szText,
        TEXT("Stream health: lines %u; lines per second %u; bad checksums %u (%s%%); cut lines %u; "
             "non-NMEA lines %u; bytes per second %u; line load %d%% of %u baud; receiver time "
             "gaps %u; "
             "since last line %s s"),
        obs.Lines(), obs.LinesPerSecond(now), obs.BadChecksums(), szShare, obs.CutLines(),
        obs.NonNmeaLines(), obs.BytesPerSecond(now), obs.LinePercent(now), obs.BaudRate(),
        obs.Gaps(), szSince);
    lstrcpynW(out, szText, capacity);
}
