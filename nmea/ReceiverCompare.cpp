#include "nmea/ReceiverCompare.h"

#include <string.h>

namespace {
const ComparePairDiff NO_DIFF = {};
const CompareSignalRow NO_ROW = {};
CAccuracyObserver g_NoPoints;
} // namespace

CReceiverCompare::CReceiverCompare() {}
void CReceiverCompare::Reset() {
    ++m_dwRevision;
}
void CReceiverCompare::Observe(CompareSide, LPCWSTR, int) {}
void CReceiverCompare::Finish() {}
void CReceiverCompare::Compute(CompareFigures* f) const {
    memset(f, 0, sizeof *f);
    f->ttffMs[0] = f->ttffMs[1] = -1;
}
int CReceiverCompare::DiffCount() const {
    return 0;
}
const ComparePairDiff& CReceiverCompare::Diff(int) const {
    return NO_DIFF;
}
int CReceiverCompare::SignalRowCount() const {
    return 0;
}
const CompareSignalRow& CReceiverCompare::SignalRow(int) const {
    return NO_ROW;
}
BOOL CReceiverCompare::SignalMeanDiff(int, int, double*, int*) const {
    return FALSE;
}
const CAccuracyObserver& CReceiverCompare::Accuracy(CompareSide) const {
    return g_NoPoints;
}
