/*
 * Implements the WCHAR text helpers with plain loops: a saturating "%d" reader, bounded copy and
 * append, linear search and comparison, and a fixed-point formatter built on wsprintfW.
 */
#include "nmea/NmeaText.h"

#include <math.h>

static BOOL IsBlank(WCHAR c) {
    // The blanks that "%d" skips.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int ReadFieldInt(LPCWSTR field, int pos, BOOL* pHasDigits) {
    if (pHasDigits) *pHasDigits = FALSE;
    // A negative position gives 0 without reading; the walk below stops at the terminator, so a
    // position past the end also gives 0.
    if (pos < 0) return 0;
    // Walk to the position without passing the terminator.
    LPCWSTR p = field;
    for (int i = 0; i < pos; i++, p++)
        if (*p == 0) return 0;

    while (IsBlank(*p))
        p++;
    BOOL negative = FALSE;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        p++;
    }
    if (!IsDigitChar(*p)) return 0;

    // The negative limit is one larger so -2147483648 is reachable; "99999999999" saturates to
    // 2147483647.
    const LONGLONG limit = negative ? 2147483648LL : 2147483647LL;
    LONGLONG value = 0;
    for (; IsDigitChar(*p); p++) {
        value = value * 10 + (*p - '0');
        if (value > limit) value = limit; // saturate; keep consuming digits
    }
    if (pHasDigits) *pHasDigits = TRUE;
    return (int)(negative ? -value : value);
}

int TextLength(LPCWSTR text) {
    int n = 0;
    while (text[n])
        n++;
    return n;
}

void CopyText(LPWSTR dest, int capacity, LPCWSTR src) {
    if (capacity <= 0) return;
    int i = 0;
    // With capacity 1 only the terminator is written.
    for (; i < capacity - 1 && src[i]; i++)
        dest[i] = src[i];
    dest[i] = 0;
}

LPCWSTR FindText(LPCWSTR text, LPCWSTR part) {
    const WCHAR first = part[0];
    // An empty part matches at the start of the text.
    if (!first) return text;
    // Every line is searched for several texts: look for the first character
    // alone and compare the rest only where it occurs.
    for (; *text; text++) {
        if (*text != first) continue;
        int i = 1;
        while (part[i] && text[i] == part[i])
            i++;
        if (!part[i]) return text;
    }
    return nullptr;
}

LPCWSTR FindChar(LPCWSTR text, WCHAR c) {
    for (; *text; text++)
        if (*text == c) return text;
    return nullptr;
}

BOOL SameText(LPCWSTR a, LPCWSTR b) {
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

void AppendText(LPWSTR dest, int capacity, LPCWSTR src) {
    const int used = TextLength(dest);
    // A full dest is left untouched; CopyText gets the remaining room, terminator included.
    if (used < capacity - 1) CopyText(dest + used, capacity - used, src);
}

void FormatDecimal(double value, int decimals, BOOL plus, LPWSTR out, int capacity) {
    // A NaN compares unequal to itself.
    if (!(value == value)) {
        CopyText(out, capacity, TEXT("-"));
        return;
    }
    if (decimals < 0) decimals = 0;
    if (decimals > 15) decimals = 15;
    double scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // The magnitude is rounded, so -2.5 with 0 decimals gives units 3 and "-3"; the cap keeps the
    // cast within LONGLONG.
    double units = floor(fabs(value) * scale + 0.5);
    if (units > 9.0e15) units = 9.0e15;
    const LONGLONG n = static_cast<LONGLONG>(units);
    const LONGLONG whole = n / static_cast<LONGLONG>(scale);
    LONGLONG fraction = n % static_cast<LONGLONG>(scale);
    // A value that rounds to zero gets no sign: -0.004 with 2 decimals prints "0.00".
    LPCWSTR sign = value < 0 && n ? TEXT("-") : (plus && n ? TEXT("+") : TEXT(""));
    WCHAR szText[48], szFraction[24];
    // Fraction digits are written from the right so leading zeros stay: 1.05 with 2 decimals gives
    // fraction 5 and "05".
    for (int i = decimals - 1; i >= 0; --i) {
        szFraction[i] = static_cast<WCHAR>('0' + fraction % 10);
        fraction /= 10;
    }
    szFraction[decimals > 0 ? decimals : 0] = 0;
    // wsprintf has no 64-bit conversion everywhere: the whole part in two.
    if (whole >= 1000000000)
        wsprintfW(szText, TEXT("%s%d%09d"), sign, static_cast<int>(whole / 1000000000),
                  static_cast<int>(whole % 1000000000));
    else
        wsprintfW(szText, TEXT("%s%d"), sign, static_cast<int>(whole));
    if (decimals > 0) {
        AppendText(szText, 48, TEXT("."));
        AppendText(szText, 48, szFraction);
    }
    CopyText(out, capacity, szText);
}
