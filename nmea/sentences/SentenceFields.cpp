#include "nmea/sentences/SentenceFields.h"

#include "nmea/NmeaText.h"

static const WCHAR kEmpty[] = {0};

double NumberValue(const NmeaNumber& n) {
    if (!n.has) return 0;
    double scale = 1;
    for (int i = 0; i < n.decimals; ++i)
        scale *= 10;
    return static_cast<double>(n.units) / scale;
}

LONGLONG NumberScaled(const NmeaNumber& n, int decimals) {
    if (!n.has) return 0;
    LONGLONG v = n.units;
    for (int i = n.decimals; i < decimals; ++i)
        v *= 10;
    for (int i = decimals; i < n.decimals; ++i)
        v /= 10;
    return v;
}

LPCWSTR CSentenceFields::Field(int i) const {
    if (i < 0 || i >= m_layout.nFields) return kEmpty;
    return m_line + m_layout.anStarts[i];
}

WCHAR CSentenceFields::Char(int i) const {
    LPCWSTR p = Field(i);
    return !EndsField(p[0]) && EndsField(p[1]) ? p[0] : 0;
}

int CSentenceFields::Whole(int i) const {
    BOOL has = FALSE;
    const int v = LeadingFieldInt(Field(i), &has);
    return has ? v : NMEA_NONE;
}

NmeaNumber CSentenceFields::Number(int i) const {
    return ReadNumberText(Field(i));
}

// A sign, digits with at most one point, and the field's end. Up to 18
// significant digits are kept (the nearest double of the text is then its
// value); digits after the point beyond those are dropped, a longer whole
// part is no number of ours.
NmeaNumber ReadNumberText(LPCWSTR p) {
    NmeaNumber n = {};
    BOOL negative = FALSE;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    int significant = 0;
    BOOL digits = FALSE, point = FALSE;
    for (;; ++p) {
        if (*p >= '0' && *p <= '9') {
            digits = TRUE;
            if (significant < 18) {
                n.units = n.units * 10 + (*p - '0');
                if (n.units) ++significant;
                if (point) ++n.decimals;
            } else if (!point) {
                return NmeaNumber{};
            }
        } else if (*p == '.' && !point) {
            point = TRUE;
        } else {
            break;
        }
    }
    if (!digits || !EndsField(*p)) return NmeaNumber{};
    if (negative) n.units = -n.units;
    n.has = TRUE;
    return n;
}

LONG CSentenceFields::Time(int i) const {
    return ReadTimeOfDayMs(Field(i));
}

NmeaDate CSentenceFields::Date(int i) const {
    LPCWSTR p = Field(i);
    for (int k = 0; k < 6; ++k)
        if (!IsDigitChar(p[k])) return NmeaDate{};
    if (!EndsField(p[6])) return NmeaDate{};
    NmeaDate d;
    d.has = TRUE;
    d.day = (p[0] - '0') * 10 + (p[1] - '0');
    d.month = (p[2] - '0') * 10 + (p[3] - '0');
    d.year = 2000 + (p[4] - '0') * 10 + (p[5] - '0');
    return d;
}

// ddmm.m (dddmm.m) with its hemisphere: degrees, negative south (west);
// false when absent, negative, minutes of 60 or more, or beyond the pole
// (the antimeridian).
static BOOL ReadAngle(const NmeaNumber& v, LPCWSTR hemisphere, BOOL longitude, double* pDegrees) {
    if (!v.has || v.units < 0) return FALSE;
    const double value = NumberValue(v);
    // A one-character field; its second character is read only when the
    // first is not already its end.
    const WCHAR h = hemisphere[0];
    if (EndsField(h) || !EndsField(hemisphere[1])) return FALSE;
    const BOOL negative = longitude ? h == 'W' : h == 'S';
    if (!negative && h != (longitude ? 'E' : 'N')) return FALSE;
    const double whole = static_cast<double>(static_cast<long long>(value / 100));
    const double minutes = value - whole * 100;
    if (minutes >= 60) return FALSE;
    const double degrees = whole + minutes / 60;
    if (degrees > (longitude ? 180 : 90)) return FALSE;
    *pDegrees = negative ? -degrees : degrees;
    return TRUE;
}

NmeaPosition CSentenceFields::Position(int i) const {
    NmeaPosition p = {};
    p.has = ReadAngle(Number(i), Field(i + 1), FALSE, &p.latitude) &&
            ReadAngle(Number(i + 2), Field(i + 3), TRUE, &p.longitude);
    if (!p.has) p.latitude = p.longitude = 0;
    return p;
}

void CSentenceFields::Text(int i, LPWSTR out, int capacity) const {
    LPCWSTR p = Field(i);
    int n = 0;
    for (; n < capacity - 1 && !EndsField(p[n]); ++n)
        out[n] = p[n];
    out[n] = 0;
}
