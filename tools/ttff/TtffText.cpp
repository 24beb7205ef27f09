/*
 * Turns numbers into text and text into numbers digit by digit, using neither the locale nor the C
 * runtime's formatting, compares ASCII text without regard to case, and writes UTF-8 to handles.
 * Fixed builds its text from a rounded integer count of its smallest unit, and Seconds reuses it
 * for milliseconds. ReadNumber and ReadCount accept only digits (and one point), so any other
 * character fails the whole text.
 */
#include "TtffText.h"

// Builds the digits from the lowest up, then pads with leading zeros; the do-while gives "0" for a
// zero value.
static std::string Digits(unsigned long long value, int minDigits) {
    std::string text;
    do {
        text.insert(text.begin(), static_cast<char>('0' + value % 10));
        value /= 10;
    } while (value);
    while (static_cast<int>(text.size()) < minDigits)
        text.insert(text.begin(), '0');
    return text;
}

std::string Fixed(double value, int decimals) {
    static const double SCALE[] = {1, 10, 100, 1000};
    if (decimals < 0) decimals = 0;
    if (decimals > 3) decimals = 3;
    const bool negative = value < 0;
    // Rounds half up on the magnitude, then puts the sign back: Fixed(2.345, 1) gives 23.45 + 0.5,
    // so 23 units and "2.3", while Fixed(-0.04, 1) rounds to 0 units and prints "0.0" with no
    // minus sign.
    const double scaled = (negative ? -value : value) * SCALE[decimals] + 0.5;
    const unsigned long long units =
        scaled < 1e18 ? static_cast<unsigned long long>(scaled) : 1000000000000000000ull;
    const unsigned long long whole = units / static_cast<unsigned long long>(SCALE[decimals]);
    std::string text;
    if (negative && units) text += '-';
    text += Digits(whole, 1);
    if (decimals) {
        text += '.';
        text += Digits(units % static_cast<unsigned long long>(SCALE[decimals]), decimals);
    }
    return text;
}

std::string Seconds(LONG ms) {
    return Fixed(ms / 1000.0, 3);
}

bool ReadNumber(LPCWSTR text, double* value) {
    double whole = 0, scale = 1;
    int digits = 0;
    bool point = false;
    for (LPCWSTR p = text; *p; ++p) {
        if (*p == '.' && !point) {
            point = true;
        } else if (*p >= '0' && *p <= '9' && digits < 12) {
            if (point) {
                scale /= 10;
                whole += (*p - '0') * scale;
            } else {
                whole = whole * 10 + (*p - '0');
            }
            ++digits;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    *value = whole;
    return true;
}

bool ReadCount(LPCWSTR text, LONG* value) {
    LONG n = 0;
    int digits = 0;
    for (LPCWSTR p = text; *p; ++p) {
        // Nine digits at most, so n stays below 10^9 and fits a LONG.
        if (*p < '0' || *p > '9' || ++digits > 9) return false;
        n = n * 10 + (*p - '0');
    }
    if (!digits) return false;
    *value = n;
    return true;
}

static WCHAR Upper(WCHAR c) {
    return c >= 'a' && c <= 'z' ? static_cast<WCHAR>(c - 'a' + 'A') : c;
}

bool SameNoCase(LPCWSTR a, LPCWSTR b) {
    while (*a && Upper(*a) == Upper(*b)) {
        ++a;
        ++b;
    }
    // Equal only when both strings end at the same place.
    return Upper(*a) == Upper(*b);
}

bool StartsNoCase(LPCWSTR text, LPCWSTR prefix) {
    for (; *prefix; ++prefix, ++text)
        if (Upper(*text) != Upper(*prefix)) return false;
    return true;
}

bool WriteText(HANDLE handle, const std::string& text) {
    DWORD written = 0;
    // Empty text succeeds without any call to WriteFile.
    if (text.empty()) return true;
    return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

void PutOut(const std::string& text) {
    WriteText(GetStdHandle(STD_OUTPUT_HANDLE), text);
}

void PutErr(const std::string& text) {
    WriteText(GetStdHandle(STD_ERROR_HANDLE), text);
}
