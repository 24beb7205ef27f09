// The fields of one sentence, for its reader: each field by index (field 0
// is the address), read the one way every reader shares. A field past the
// sentence's last reads as empty, so a reader asks for what it wants and a
// sentence cut short gives "not given" rather than another field's text.
#pragma once

#include <windows.h>

#include "nmea/NmeaLine.h"
#include "nmea/sentences/Sentences.h"

// A decimal field's text (up to ',', '*', a line end or the terminator) as
// NmeaNumber reads it; also for a number typed by the operator.
NmeaNumber ReadNumberText(LPCWSTR field);

class CSentenceFields {
  public:
    // The line and its layout (ReadSentenceLayout); both must outlive this.
    CSentenceFields(LPCWSTR line, const SentenceLayout& layout) : m_line(line), m_layout(layout) {}

    int Count() const { return m_layout.nFields; }
    // The field's first character; it ends at ',', '*', a line end or the
    // terminator (EndsField).
    LPCWSTR Field(int i) const;
    BOOL Empty(int i) const { return EndsField(*Field(i)); }
    // A field of one character (a status, a mode, a hemisphere): that
    // character; 0 for an empty field or a longer one.
    WCHAR Char(int i) const;
    // Digits at the field's start as a whole number (capped at 10^9), NMEA_NONE
    // when it does not start with a digit.
    int Whole(int i) const;
    NmeaNumber Number(int i) const;
    LONG Time(int i) const; // NMEA_NONE when no time
    // ddmmyy, six digits and nothing else.
    NmeaDate Date(int i) const;
    // Latitude ddmm.m with its hemisphere at i + 1, longitude dddmm.m with its
    // hemisphere at i + 3.
    NmeaPosition Position(int i) const;
    // The field's text, cut to `capacity` characters with the terminator.
    void Text(int i, LPWSTR out, int capacity) const;

  private:
    LPCWSTR m_line;
    const SentenceLayout& m_layout;
};
