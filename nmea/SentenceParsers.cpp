#include "nmea/SentenceParsers.h"

#include <math.h>

#include "nmea/FixRecord.h"
#include "nmea/NmeaText.h"
#include "nmea/SatelliteSystem.h"

// ---------------------------------------------------------------- RMC

// A date (ddmmyy) or time (hhmmss[.sss]) field is read only when it starts
// with exactly six digits; anything shorter or without digits there cannot be
// read at its fixed positions, and the sentence's date and time are ignored.
static BOOL HasSixDigits(LPCWSTR field) {
    for (int i = 0; i < 6; i++)
        if (!IsDigitChar(field[i])) return FALSE;
    return !IsDigitChar(field[6]);
}

// ddmmyy and hhmmss, each read as "%d" at three places: the whole, the part
// from the second pair on and the last pair; the differences give the pairs.
static SYSTEMTIME ReadDateTime(LPCWSTR date, LPCWSTR time) {
    const int d0 = ReadFieldInt(date, 0), d2 = ReadFieldInt(date, 2), d4 = ReadFieldInt(date, 4);
    const int t0 = ReadFieldInt(time, 0), t2 = ReadFieldInt(time, 2), t4 = ReadFieldInt(time, 4);
    SYSTEMTIME st = {};
    st.wYear = (WORD)(d4 + 2000);
    st.wMonth = (WORD)((d2 - d4) / 100);
    st.wDay = (WORD)((d0 - d2) / 10000);
    st.wSecond = (WORD)t4; // the read stops at the '.': the fraction is dropped
    st.wMinute = (WORD)((t2 - t4) / 100);
    st.wHour = (WORD)((t0 - t2) / 10000);
    st.wDayOfWeek = 1;
    st.wMilliseconds = 0;
    return st;
}

// Characters of a position text on the panel, its apostrophe included (the
// fix text's capacity less its terminator).
constexpr int POSITION_CHARS = sizeof FixText::szLatitude / sizeof(WCHAR) - 1;
static_assert(sizeof FixText::szLongitude == sizeof FixText::szLatitude,
              "both positions fit alike");

// ddmm.ffff / dddmm.ffff: degrees and minutes are read as "%d" at their
// positions (a position past the end of the field reads 0) and written as
// `prefix` gives them ("dd`mm." or "ddd`mm."). The digits after the point
// then appear exactly as received: padded with zeros on the right to four,
// and cut, never rounded, to what fits the panel's text with its closing
// apostrophe (seven for a latitude, six for a longitude: a micro-minute,
// 2 mm). Reading them as one number would drop their leading zeros and
// misplace a fraction of other than four digits by up to a kilometre.
//
// A field whose point is not at its place, or that has no digit after it,
// has no received fraction to show: its fraction is read as "%d" at the
// fraction's place and written with at least four digits, as it always was.
static void FormatDegrees(WCHAR (&out)[FIELD_CHARS], LPCWSTR prefix, LPCWSTR field, int minutesPos,
                          int fractionPos) {
    static_assert(2 * 11 + 2 + 11 + 1 < FIELD_CHARS, "a formatted position fits a field");
    const LONGLONG whole = ReadFieldInt(field, 0);
    const LONGLONG minutes = ReadFieldInt(field, minutesPos);
    const int degrees = (int)((whole - minutes) / 100);
    int n = wsprintfW(out, prefix, degrees, (int)minutes);

    BOOL inLayout = TRUE; // the point at its place, a digit right after it
    for (int i = 0; i < fractionPos && inLayout; i++)
        inLayout = field[i] != 0;
    inLayout = inLayout && field[fractionPos - 1] == '.' && IsDigitChar(field[fractionPos]);
    if (!inLayout) {
        wsprintfW(out + n, TEXT("%.4d'"), ReadFieldInt(field, fractionPos));
        return;
    }
    const int room = POSITION_CHARS - 1 - n; // digits that fit before the apostrophe
    LPCWSTR digits = field + fractionPos;
    int shown = 0;
    for (; shown < room && IsDigitChar(digits[shown]); shown++)
        out[n + shown] = digits[shown];
    for (; shown < room && shown < 4; shown++)
        out[n + shown] = '0';
    n += shown;
    out[n++] = '\'';
    out[n] = 0;
}

// Whole knots (a field without digits reads 0) to whole km/h.
static int KnotsToKmh(LPCWSTR knots) {
    double kmh = ReadFieldInt(knots, 0) * 1.852;
    if (kmh > 2147483647.0) kmh = 2147483647.0;
    if (kmh < -2147483648.0) kmh = -2147483648.0;
    return (int)kmh;
}

// $GPRMC,081530.000,A,4807.0380,N,01131.5678,E,054.9,123.4,150623,,,A*60
//        time       st lat       NS lon        EW speed course date
RmcSentence ParseRmc(const SplitSentence<RMC_FIELDS>& rmc) {
    RmcSentence out;
    out.bFix = rmc[2][0] == 'A';

    LPCWSTR date = rmc[9], time = rmc[1];
    out.bHasTime = date[0] && time[0] && HasSixDigits(date) && HasSixDigits(time);
    out.stUtc = out.bHasTime ? ReadDateTime(date, time) : SYSTEMTIME{};

    out.szCourse = rmc[8][0] ? rmc[8] : TEXT("0");
    out.nKmh = rmc[7][0] ? KnotsToKmh(rmc[7]) : 0;

    out.bHasPosition = rmc[3][0] && rmc[4][0] && rmc[5][0] && rmc[6][0];
    out.szNS = out.bHasPosition ? rmc[4] : TEXT("");
    out.szEW = out.bHasPosition ? rmc[6] : TEXT("");
    out.szLatitude[0] = 0;
    out.szLongitude[0] = 0;
    if (out.bHasPosition) {
        FormatDegrees(out.szLatitude, TEXT("%.2d`%.2d."), rmc[3], 2, 5);
        FormatDegrees(out.szLongitude, TEXT("%.3d`%.2d."), rmc[5], 3, 6);
    }
    return out;
}

// ---------------------------------------------------------------- GSA

// $GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39
//          mode  used PRNs (12 places)   PDOP HDOP VDOP
GsaSentence ParseGsa(const SplitSentence<GSA_FIELDS>& gsa) {
    GsaSentence out;
    out.nUsed = 0;
    switch (gsa[2][0]) {
    case '2': out.mode = FIX_2D; break;
    case '3': out.mode = FIX_3D; break;
    default: out.mode = FIX_NONE; break; // '1', empty or other
    }

    // A place without digits reads as PRN 0; a PRN without a slot is left
    // out. Field 18 is the NMEA 4.10 system id, where the receiver gives one.
    const int system = SatSystemOf(gsa.line, TEXT("GSA"), gsa[18]);
    for (int i = 3; i < 3 + GSA_PLACES; i++) {
        if (!gsa[i][0]) continue;
        const int slot = SatSlotOf(system, ReadFieldInt(gsa[i], 0));
        if (slot >= 0) out.anUsed[out.nUsed++] = slot;
    }

    out.szPdop = gsa[15];
    out.szHdop = gsa[16];
    return out;
}

// ---------------------------------------------------------------- GSV

// Sky plot: centre (77, 77) of 155 x 155 pixels, horizon 63 pixels out.
constexpr double SKY_CENTRE = 77;
constexpr double SKY_PIXELS_PER_DEGREE = 0.7;
// Deliberately not a more precise pi: with 3.14159 the markers land on the
// pixels the display has always used (a satellite due south on the horizon at
// y 139, not 140), and recorded screens and tests compare those pixels.
constexpr double SKY_PI = 3.14159;

// North up, east right, truncated toward zero; the products stay in the
// 32-bit range for any elevation and azimuth read.
static void SkyPlace(int elevation, int azimuth, LONG* x, LONG* y) {
    const double angle = ((double)azimuth - 90) * SKY_PI / 180;
    const double r = (90 - (double)elevation) * SKY_PIXELS_PER_DEGREE;
    *x = (LONG)(cos(angle) * r + SKY_CENTRE);
    *y = (LONG)(sin(angle) * r + SKY_CENTRE);
}

// Whether the sentence carries an NMEA 4.10 signal id: after the three header
// fields, blocks of four and one field more. The sentence's own commas tell,
// since the table may have dropped its last fields.
static BOOL HasSignalId(LPCWSTR line) {
    int commas = 0;
    for (LPCWSTR p = line; *p && *p != '*' && *p != '\r' && *p != '\n'; ++p)
        if (*p == ',') ++commas;
    return commas >= 4 && (commas - 3) % 4 == 1;
}

// One block of four fields from field k: PRN, elevation, azimuth, SNR.
static GsvSatellite ReadBlock(const SplitSentence<GSV_FIELDS>& gsv, int k, int slot) {
    GsvSatellite sat = {};
    sat.nSlot = slot;
    sat.bHasSnr = gsv[k + 3][0] != 0;
    sat.nSnr = ReadFieldInt(gsv[k + 3], 0); // a field without digits reads 0
    BOOL hasElevation = FALSE, hasAzimuth = FALSE;
    const int e = ReadFieldInt(gsv[k + 1], 0, &hasElevation);
    const int a = ReadFieldInt(gsv[k + 2], 0, &hasAzimuth);
    sat.bPlaced = hasElevation && hasAzimuth;
    if (sat.bPlaced) {
        SkyPlace(e, a, &sat.nX, &sat.nY);
    } else {
        sat.nX = SKY_NO_POSITION; // known, not placed yet: no marker
        sat.nY = SKY_NO_POSITION;
    }
    return sat;
}

// $GPGSV,2,1,06,05,90,000,45,12,00,180,30,17,00,270,,20,45,045,38*72
//        total, number, in view, then blocks of PRN, elevation, azimuth, SNR;
//        NMEA 4.10 adds a signal id field before the checksum.
GsvSentence ParseGsv(const SplitSentence<GSV_FIELDS>& gsv) {
    GsvSentence out = {};
    out.bFirst = gsv[2][0] == '1';
    out.bLast = gsv[1][0] && gsv[2][0] == gsv[1][0];
    out.bPerSignal = HasSignalId(gsv.line);

    // A block is four fields from field 4 on. A lone field directly before
    // the last one is the signal id, not a satellite: so the blocks are those
    // whose PRN field lies at least two before the last field.
    const int blocks = gsv.last < 6 ? 0 : (gsv.last - 2) / 4;
    const int system = SatSystemOf(gsv.line, TEXT("GSV"), nullptr);
    for (int j = 0; j < blocks; j++) {
        const int k = 4 + 4 * j;
        const int prn = ReadFieldInt(gsv[k], 0);
        if (prn == 0) continue;
        const int slot = SatSlotOf(system, prn);
        if (slot >= 0) out.aSats[out.nSats++] = ReadBlock(gsv, k, slot);
    }
    return out;
}

// ---------------------------------------------------------------- equality

static bool SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDayOfWeek == b.wDayOfWeek &&
           a.wDay == b.wDay && a.wHour == b.wHour && a.wMinute == b.wMinute &&
           a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds;
}

bool operator==(const RmcSentence& a, const RmcSentence& b) {
    return a.bFix == b.bFix && a.bHasTime == b.bHasTime && SameTime(a.stUtc, b.stUtc) &&
           SameText(a.szCourse, b.szCourse) && a.nKmh == b.nKmh &&
           a.bHasPosition == b.bHasPosition && SameText(a.szNS, b.szNS) &&
           SameText(a.szLatitude, b.szLatitude) && SameText(a.szEW, b.szEW) &&
           SameText(a.szLongitude, b.szLongitude);
}

bool operator==(const GsaSentence& a, const GsaSentence& b) {
    if (a.mode != b.mode || a.nUsed != b.nUsed) return false;
    for (int i = 0; i < a.nUsed; i++)
        if (a.anUsed[i] != b.anUsed[i]) return false;
    return SameText(a.szPdop, b.szPdop) && SameText(a.szHdop, b.szHdop);
}

bool operator==(const GsvSatellite& a, const GsvSatellite& b) {
    return a.nSlot == b.nSlot && a.bHasSnr == b.bHasSnr && a.nSnr == b.nSnr &&
           a.bPlaced == b.bPlaced && a.nX == b.nX && a.nY == b.nY;
}

bool operator==(const GsvSentence& a, const GsvSentence& b) {
    if (a.bFirst != b.bFirst || a.bLast != b.bLast || a.bPerSignal != b.bPerSignal ||
        a.nSats != b.nSats)
        return false;
    for (int i = 0; i < a.nSats; i++)
        if (!(a.aSats[i] == b.aSats[i])) return false;
    return true;
}
