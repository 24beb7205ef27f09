// How closely a receiver holds a point: every fix it reports, kept compactly
// for as long as the link stays open, and the receiver's own error estimates
// (GST) beside them. The figures are computed from the points on demand
// (nmea/AccuracyFigures), so a changed minimum quality, reference or
// settling time applies to every point kept.
//
// Points: every GGA whose sentence came whole (checksum right, data
// printable) with a fix quality of at least 1 and a latitude and longitude.
// A stream without such a GGA gives its RMC with status A instead (without
// height); the first GGA point drops the RMC points taken so far. Height is
// altitude plus geoid separation (an empty separation counts 0).
//
// A point takes 34 bytes in blocks of ACC_BLOCK_POINTS. The first
// ACC_EXACT_POINTS points (917,504: 25.5 hours at 10 Hz, 31 MB) are kept one by
// one; every later one goes into a bounded summary (nmea/AccuracyTail), so
// the memory stays bounded however long the link stays open.
#pragma once

#include <windows.h>

#include "nmea/AccuracyTail.h"
#include "nmea/sentences/Sentences.h"

enum AccuracySource { ACCSRC_NONE, ACCSRC_GGA, ACCSRC_RMC };

constexpr int ACC_BLOCK_POINTS = 65536;
constexpr int ACC_EXACT_POINTS = 14 * ACC_BLOCK_POINTS;
static_assert(ACC_EXACT_POINTS >= 864000, "a day at 10 Hz is kept one by one");
constexpr LONG ACC_NO_HEIGHT = static_cast<LONG>(0x80000000u); // in the stored tenths of mm
constexpr WORD ACC_NO_HDOP = 0xFFFF;
constexpr WORD ACC_NO_SIGMA = 0xFFFF; // a GST sigma not sent
constexpr BYTE ACC_NO_SATELLITES = 0xFF;
constexpr BYTE ACC_FIX_RESTART = 0x80; // quality flag: no fix came since the previous point

// One point as the observer hands it out.
struct AccuracyPoint {
    double dLat, dLon; // degrees, north and east positive
    double dHeight;    // metres above the ellipsoid, when bHeight
    BOOL bHeight;
    LONG nTimeOfDayMs; // the sentence's time field, -1 without one
    int nQuality;      // GGA fix quality; for RMC from its mode indicator
    BOOL bFixRestart;  // a sentence without a fix came since the previous point
    int nSatellites;   // -1 not sent
    WORD wHdop;        // hundredths, ACC_NO_HDOP
    // The receiver's own standard deviations east, north and up (GST) of
    // this epoch, in millimetres; ACC_NO_SIGMA when not sent.
    WORD wSigmaMm[3];
};

class CAccuracyObserver {
  public:
    CAccuracyObserver() = default;
    ~CAccuracyObserver();
    CAccuracyObserver(const CAccuracyObserver&) = delete;
    CAccuracyObserver& operator=(const CAccuracyObserver&) = delete;

    // Forgets every point and frees their storage.
    void Reset();
    // One received line of `length` characters (its line end included).
    void Observe(LPCWSTR line, int length);
    // The same for a line already read by the sentence table.
    void Observe(const NmeaSentence& s);

    // The points kept one by one (at most the exact limit), and every point.
    int Count() const { return m_nCount; }
    LONGLONG TotalCount() const { return m_nCount + m_Tail.Count(); }
    // The points beyond those kept.
    const CAccuracyTail& Tail() const { return m_Tail; }
    // How many points are kept one by one (ACC_EXACT_POINTS unless set; a
    // test or a tool sets less) before the first point.
    void SetExactLimit(int points) { m_nExactLimit = points > 1 ? points : 1; }
    int ExactLimit() const { return m_nExactLimit; }
    AccuracySource Source() const { return m_Source; }
    AccuracyPoint Point(int i) const;
    // Cheap reads for the loops over every point.
    double Lat(int i) const { return Block(i).lat[i % ACC_BLOCK_POINTS]; }
    double Lon(int i) const { return Block(i).lon[i % ACC_BLOCK_POINTS]; }
    // Metres; false without a height.
    BOOL Height(int i, double* pHeight) const;
    LONG TimeOfDayMs(int i) const { return Block(i).tod[i % ACC_BLOCK_POINTS]; }
    int Quality(int i) const { return Block(i).quality[i % ACC_BLOCK_POINTS] & 0x7F; }
    BOOL FixRestart(int i) const {
        return (Block(i).quality[i % ACC_BLOCK_POINTS] & ACC_FIX_RESTART) != 0;
    }
    WORD SigmaMm(int i, int axis) const { return Block(i).sigma[axis][i % ACC_BLOCK_POINTS]; }

    // Counts every change (a point added, a GST attached, a reset), so a
    // viewer knows when to compute again.
    DWORD Revision() const { return m_dwRevision; }
    // Bytes held for the points.
    SIZE_T StorageBytes() const;

  private:
    struct PointBlock {
        double lat[ACC_BLOCK_POINTS];
        double lon[ACC_BLOCK_POINTS];
        LONG height[ACC_BLOCK_POINTS]; // tenths of a millimetre, ACC_NO_HEIGHT
        LONG tod[ACC_BLOCK_POINTS];
        WORD hdop[ACC_BLOCK_POINTS];
        WORD sigma[3][ACC_BLOCK_POINTS];
        BYTE quality[ACC_BLOCK_POINTS]; // with ACC_FIX_RESTART
        BYTE satellites[ACC_BLOCK_POINTS];
    };
    const PointBlock& Block(int i) const { return *m_ppBlocks[i / ACC_BLOCK_POINTS]; }
    void Clear();
    BOOL Append(const AccuracyPoint& p);
    void OnGga(const NmeaGga& gga);
    void OnRmc(const NmeaRmc& rmc);
    void OnGst(const NmeaGst& gst);
    void AttachSigma(int i);
    void StartTail();

    PointBlock** m_ppBlocks = nullptr;
    int m_nBlocks = 0, m_nBlockSlots = 0;
    int m_nCount = 0;
    int m_nExactLimit = ACC_EXACT_POINTS;
    CAccuracyTail m_Tail;
    LONG m_nTailLastTime = -1; // the time of the last point the tail took
    AccuracySource m_Source = ACCSRC_NONE;
    BOOL m_bNoFixSince = FALSE;
    DWORD m_dwRevision = 0;
    // The last GST: its time and sigmas (mm), for the point of its epoch
    // whichever of the two comes first.
    LONG m_nGstTimeMs = -1;
    WORD m_wGstSigma[3] = {ACC_NO_SIGMA, ACC_NO_SIGMA, ACC_NO_SIGMA};
};

// The one observer the intake feeds.
extern CAccuracyObserver g_AccuracyObserver;

// A decimal field ("-12.345") as a double; false when empty or not a number.
BOOL ReadDecimalField(LPCWSTR field, double* pValue);
