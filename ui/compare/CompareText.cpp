/*
 * Turns a CReceiverCompare into text. CompareSignalMeans collects the mean B - A per system and
 * signal for the rows present, for the table's painter and for SignalTableSummary.
 * SignalTableSummary and SeriesSummary each build a one-line account of the table or of the
 * position differences.
 */
#include "ui/compare/CompareText.h"

#include <math.h>

#include "nmea/NmeaText.h"
#include "nmea/SatelliteSystem.h"
#include "nmea/SignalObserver.h"

int CompareSignalMeans(const CReceiverCompare& compare, CompareSignalMean* out, int capacity) {
    // Marks which system and signal pairs appear in the rows, ignoring ids out of range, so
    // SignalMeanDiff is asked only about those.
    BOOL seen[SIGSYS_COUNT][SIG_IDS] = {};
    for (int i = 0; i < compare.SignalRowCount(); ++i) {
        const CompareSignalRow& row = compare.SignalRow(i);
        if (row.system >= 0 && row.system < SIGSYS_COUNT && row.id >= 0 && row.id < SIG_IDS)
            seen[row.system][row.id] = TRUE;
    }
    int n = 0;
    // The order is by system, then signal id; once `capacity` means are stored, nothing more is
    // added.
    for (int system = 0; system < SIGSYS_COUNT; ++system)
        for (int id = 0; id < SIG_IDS && n < capacity; ++id) {
            CompareSignalMean m = {system, id, 0, 0};
            // A mean is kept only when it exists and rests on at least one pair.
            if (seen[system][id] && compare.SignalMeanDiff(system, id, &m.mean, &m.count) &&
                m.count > 0)
                out[n++] = m;
        }
    return n;
}

void SignalMeanName(const CompareSignalMean& m, LPWSTR out, int capacity) {
    CopyText(out, capacity, SignalSystemName(m.system));
    AppendText(out, capacity, TEXT(" "));
    AppendText(out, capacity, SignalName(m.system, m.id));
}

void SignalTableSummary(const CReceiverCompare& compare, LPWSTR out, int capacity) {
    // The means, then the row counts, each appended within `capacity`.
    CopyText(out, capacity, TEXT("Signals B - A: "));
    CompareSignalMean means[COMPARE_SIGNAL_MEANS];
    const int n = CompareSignalMeans(compare, means, COMPARE_SIGNAL_MEANS);
    for (int i = 0; i < n; ++i) {
        WCHAR szName[48], szValue[24], szItem[96];
        SignalMeanName(means[i], szName, 48);
        FormatDecimal(means[i].mean, 1, TRUE, szValue, 24);
        wsprintfW(szItem, TEXT("%s %s dB (%d); "), szName, szValue, means[i].count);
        AppendText(out, capacity, szItem);
    }
    int onlyA = 0, onlyB = 0;
    for (int i = 0; i < compare.SignalRowCount(); ++i) {
        const CompareSignalRow& row = compare.SignalRow(i);
        // The same one-side test DrawRow uses for marking rows.
        if (row.a >= 0 && row.b < 0) ++onlyA;
        if (row.b >= 0 && row.a < 0) ++onlyB;
    }
    WCHAR szTail[96];
    wsprintfW(szTail, TEXT("rows %d, A only %d, B only %d"), compare.SignalRowCount(), onlyA,
              onlyB);
    AppendText(out, capacity, szTail);
}

void SeriesSummary(const CompareFigures& f, LPWSTR out, int capacity) {
    wsprintfW(out, TEXT("B - A against time: %d positions"), f.nDiff);
    // With no positions, the count is the whole summary.
    if (f.nDiff <= 0) return;
    static const WCHAR* const names[3] = {TEXT("dE"), TEXT("dN"), TEXT("dU")};
    for (int a = 0; a < 3; ++a) {
        // The up mean is left out when there are no heights.
        if (a == 2 && !f.bHeights) break;
        WCHAR szValue[32], szItem[64];
        FormatDecimal(f.mean[a], 3, FALSE, szValue, 32);
        wsprintfW(szItem, TEXT(", mean %s %s m"), names[a], szValue);
        AppendText(out, capacity, szItem);
    }
}
