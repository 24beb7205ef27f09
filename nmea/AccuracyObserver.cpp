#include "nmea/AccuracyObserver.h"

#include "nmea/NmeaLine.h"
#include "nmea/sentences/SentenceFields.h"
#include "nmea/sentences/SentenceTable.h"

#include <new>

CAccuracyObserver g_AccuracyObserver;

namespace {

// Heights are kept in tenths of a millimetre; beyond this they are not kept.
constexpr double HEIGHT_LIMIT_M = 200000.0;

// The fix quality an RMC mode indicator stands for, as GGA numbers them:
// autonomous 1, differential 2, precise 3, RTK fixed 4, RTK float 5,
// estimated 6, manual 7, simulated 8. Without a mode indicator (before NMEA
// 2.3) status A is an autonomous fix.
int RmcModeQuality(WCHAR mode) {
    switch (mode) {
    case 'A': return 1;
    case 'D': return 2;
    case 'P': return 3;
    case 'R': return 4;
    case 'F': return 5;
    case 'E': return 6;
    case 'M': return 7;
    case 'S': return 8;
    }
    return EndsField(mode) ? 1 : 0;
}

WORD SigmaInMm(const NmeaNumber& sigma) {
    const double v = NumberValue(sigma);
    if (!sigma.has || v < 0) return ACC_NO_SIGMA;
    const double mm = v * 1000.0 + 0.5;
    return mm >= ACC_NO_SIGMA - 1 ? static_cast<WORD>(ACC_NO_SIGMA - 1) : static_cast<WORD>(mm);
}

} // namespace

BOOL ReadDecimalField(LPCWSTR p, double* pValue) {
    const NmeaNumber n = ReadNumberText(p);
    if (n.has) *pValue = NumberValue(n);
    return n.has;
}

CAccuracyObserver::~CAccuracyObserver() {
    Clear();
    delete[] m_ppBlocks;
}

void CAccuracyObserver::Clear() {
    for (int b = 0; b < m_nBlocks; ++b)
        delete m_ppBlocks[b];
    m_nBlocks = 0;
    m_nCount = 0;
    m_Tail.Reset();
    m_nTailLastTime = -1;
    m_Source = ACCSRC_NONE;
}

void CAccuracyObserver::Reset() {
    Clear();
    delete[] m_ppBlocks;
    m_ppBlocks = nullptr;
    m_nBlockSlots = 0;
    m_bNoFixSince = FALSE;
    m_nGstTimeMs = -1;
    for (WORD& s : m_wGstSigma)
        s = ACC_NO_SIGMA;
    ++m_dwRevision;
}

SIZE_T CAccuracyObserver::StorageBytes() const {
    return static_cast<SIZE_T>(m_nBlocks) * sizeof(PointBlock) +
           static_cast<SIZE_T>(m_nBlockSlots) * sizeof(PointBlock*) + m_Tail.StorageBytes();
}

BOOL CAccuracyObserver::Height(int i, double* pHeight) const {
    const LONG h = Block(i).height[i % ACC_BLOCK_POINTS];
    if (h == ACC_NO_HEIGHT) return FALSE;
    *pHeight = h / 10000.0;
    return TRUE;
}

AccuracyPoint CAccuracyObserver::Point(int i) const {
    const PointBlock& b = Block(i);
    const int k = i % ACC_BLOCK_POINTS;
    AccuracyPoint p = {};
    p.dLat = b.lat[k];
    p.dLon = b.lon[k];
    p.bHeight = Height(i, &p.dHeight);
    p.nTimeOfDayMs = b.tod[k];
    p.nQuality = b.quality[k] & 0x7F;
    p.bFixRestart = (b.quality[k] & ACC_FIX_RESTART) != 0;
    p.nSatellites = b.satellites[k] == ACC_NO_SATELLITES ? -1 : b.satellites[k];
    p.wHdop = b.hdop[k];
    for (int axis = 0; axis < 3; ++axis)
        p.wSigmaMm[axis] = b.sigma[axis][k];
    return p;
}

// Adds a point at the end, a new block when the last is full. False when
// memory ran out (the point is then not kept).
BOOL CAccuracyObserver::Append(const AccuracyPoint& p) {
    TailFacts facts;
    m_Tail.Follow(p, &facts);
    if (m_nCount >= m_nExactLimit) {
        if (!m_Tail.Started()) StartTail();
        AccuracyPoint q = p;
        if (m_nGstTimeMs >= 0 && p.nTimeOfDayMs == m_nGstTimeMs)
            for (int axis = 0; axis < 3; ++axis)
                q.wSigmaMm[axis] = m_wGstSigma[axis];
        else
            for (WORD& sigma : q.wSigmaMm)
                sigma = ACC_NO_SIGMA;
        m_Tail.Add(q, facts);
        m_nTailLastTime = p.nTimeOfDayMs;
        ++m_dwRevision;
        return TRUE;
    }
    const int k = m_nCount % ACC_BLOCK_POINTS;
    if (k == 0 && m_nCount / ACC_BLOCK_POINTS == m_nBlocks) {
        if (m_nBlocks == m_nBlockSlots) {
            const int slots = m_nBlockSlots ? m_nBlockSlots * 2 : 16;
            PointBlock** grown = new (std::nothrow) PointBlock*[slots];
            if (!grown) return FALSE;
            for (int b = 0; b < m_nBlocks; ++b)
                grown[b] = m_ppBlocks[b];
            delete[] m_ppBlocks;
            m_ppBlocks = grown;
            m_nBlockSlots = slots;
        }
        PointBlock* block = new (std::nothrow) PointBlock;
        if (!block) return FALSE;
        m_ppBlocks[m_nBlocks++] = block;
    }
    PointBlock& b = *m_ppBlocks[m_nCount / ACC_BLOCK_POINTS];
    b.lat[k] = p.dLat;
    b.lon[k] = p.dLon;
    b.height[k] = p.bHeight ? static_cast<LONG>(p.dHeight * 10000.0 + (p.dHeight < 0 ? -0.5 : 0.5))
                            : ACC_NO_HEIGHT;
    b.tod[k] = p.nTimeOfDayMs;
    b.hdop[k] = p.wHdop;
    b.quality[k] = static_cast<BYTE>((p.nQuality & 0x7F) | (p.bFixRestart ? ACC_FIX_RESTART : 0));
    b.satellites[k] =
        p.nSatellites < 0 || p.nSatellites > 254 ? ACC_NO_SATELLITES : (BYTE)p.nSatellites;
    for (int axis = 0; axis < 3; ++axis)
        b.sigma[axis][k] = ACC_NO_SIGMA;
    ++m_nCount;
    AttachSigma(m_nCount - 1);
    ++m_dwRevision;
    return TRUE;
}

// The summary's origin: the mean of the points kept.
void CAccuracyObserver::StartTail() {
    double lat = 0, lon = 0, height = 0;
    int heights = 0;
    for (int i = 0; i < m_nCount; ++i) {
        lat += Lat(i);
        lon += Lon(i);
        double h = 0;
        if (Height(i, &h)) {
            height += h;
            ++heights;
        }
    }
    const double n = m_nCount > 0 ? m_nCount : 1;
    m_Tail.Start(lat / n, lon / n, heights ? height / heights : 0, heights > 0);
}

// Gives point i the last GST's sigmas when both are of the same epoch.
void CAccuracyObserver::AttachSigma(int i) {
    if (m_nGstTimeMs < 0 || TimeOfDayMs(i) != m_nGstTimeMs) return;
    PointBlock& b = *m_ppBlocks[i / ACC_BLOCK_POINTS];
    for (int axis = 0; axis < 3; ++axis)
        b.sigma[axis][i % ACC_BLOCK_POINTS] = m_wGstSigma[axis];
}

void CAccuracyObserver::Observe(LPCWSTR line, int length) {
    NmeaSentence s;
    ReadNmeaSentence(line, length, &s);
    Observe(s);
}

void CAccuracyObserver::Observe(const NmeaSentence& s) {
    switch (s.type) {
    case NMEA_GGA: OnGga(s.gga); break;
    case NMEA_RMC: OnRmc(s.rmc); break;
    case NMEA_GST: OnGst(s.gst); break;
    default: break;
    }
}

// A point: a fix quality of at least 1 (up to 0x7F) and a position.
void CAccuracyObserver::OnGga(const NmeaGga& gga) {
    if (gga.quality < 1 || gga.quality > 0x7F || !gga.position.has) {
        m_bNoFixSince = TRUE;
        return;
    }
    AccuracyPoint p = {};
    p.dLat = gga.position.latitude;
    p.dLon = gga.position.longitude;
    p.nQuality = gga.quality;
    p.nTimeOfDayMs = gga.timeMs;
    p.nSatellites = gga.satellites;
    const double hdop = NumberValue(gga.hdop);
    p.wHdop =
        gga.hdop.has && hdop >= 0 && hdop < 650 ? static_cast<WORD>(hdop * 100 + 0.5) : ACC_NO_HDOP;
    if (gga.altitude.has) {
        p.dHeight = NumberValue(gga.altitude) + NumberValue(gga.separation);
        p.bHeight = p.dHeight > -HEIGHT_LIMIT_M && p.dHeight < HEIGHT_LIMIT_M;
    }
    if (m_Source == ACCSRC_RMC) Clear();
    p.bFixRestart = m_bNoFixSince || m_Source == ACCSRC_NONE;
    if (Append(p)) {
        m_Source = ACCSRC_GGA;
        m_bNoFixSince = FALSE;
    }
}

// A point while no GGA gave one: status A, a mode that is a fix (none given
// counts as autonomous) and a position.
void CAccuracyObserver::OnRmc(const NmeaRmc& rmc) {
    if (m_Source == ACCSRC_GGA) return;
    const int quality = RmcModeQuality(rmc.mode);
    if (rmc.status != 'A' || quality < 1 || !rmc.position.has) {
        m_bNoFixSince = TRUE;
        return;
    }
    AccuracyPoint p = {};
    p.dLat = rmc.position.latitude;
    p.dLon = rmc.position.longitude;
    p.nQuality = quality;
    p.nTimeOfDayMs = rmc.timeMs;
    p.nSatellites = -1;
    p.wHdop = ACC_NO_HDOP;
    p.bFixRestart = m_bNoFixSince || m_Source == ACCSRC_NONE;
    if (Append(p)) {
        m_Source = ACCSRC_RMC;
        m_bNoFixSince = FALSE;
    }
}

// The sigmas of latitude, longitude and altitude, for the point of the same
// epoch whichever of the two comes first.
void CAccuracyObserver::OnGst(const NmeaGst& gst) {
    if (gst.timeMs < 0) return;
    m_nGstTimeMs = gst.timeMs;
    m_wGstSigma[0] = SigmaInMm(gst.sigmaLongitude); // east
    m_wGstSigma[1] = SigmaInMm(gst.sigmaLatitude);  // north
    m_wGstSigma[2] = SigmaInMm(gst.sigmaAltitude);
    // A GST after the point of its epoch.
    if (m_Tail.Count() > 0) {
        if (m_nTailLastTime == gst.timeMs && m_Tail.AttachSigmaToLast(m_wGstSigma)) ++m_dwRevision;
    } else if (m_nCount > 0 && TimeOfDayMs(m_nCount - 1) == gst.timeMs) {
        AttachSigma(m_nCount - 1);
        ++m_dwRevision;
    }
}
