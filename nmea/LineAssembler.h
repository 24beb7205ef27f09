// Cuts received bytes into lines the way the link's reader delivers them:
// each line up to and including its line feed, every byte widened to one
// UTF-16 unit by sign extension (0x80-0xFF become U+FF80-U+FFFF), carriage
// returns and NUL bytes kept as characters of the line. A line holds at most
// 510 characters before its line feed: 511 characters without a line feed
// are dropped together with the next byte, whatever it is, and the bytes
// after it begin a new line. A line still open when the input ends is never
// delivered.
//
// One fixed buffer is reused for every line; nothing is allocated.
#pragma once

#include <windows.h>

class CLineAssembler {
  public:
    static constexpr int LINE_CHARS = 512; // 510 characters, LF, NUL
    static constexpr int MAX_BEFORE_LF = 510;

    enum Step {
        LINE_OPEN,    // the byte was stored; the line goes on
        LINE_DONE,    // the byte was the line feed: Line() holds the line
        LINE_DROPPED, // the line was too long: it is gone, with this byte
    };

    // Takes the next byte. After LINE_DONE, Line() and Length() give the
    // line until the next call.
    Step Add(BYTE byte) {
        if (m_nCount > MAX_BEFORE_LF) {
            m_nCount = 0;
            return LINE_DROPPED;
        }
        if (byte == 0x0A) {
            m_szLine[m_nCount] = 0x000A;
            m_szLine[m_nCount + 1] = 0;
            m_nLength = m_nCount + 1;
            m_nCount = 0;
            return LINE_DONE;
        }
        m_szLine[m_nCount++] = static_cast<WCHAR>(static_cast<signed char>(byte));
        return LINE_OPEN;
    }

    // Forgets the line read so far (a read that gave no byte drops it).
    void Drop() { m_nCount = 0; }

    // The last line completed, NUL-terminated. Its length counts the line
    // feed; a NUL byte inside is a character of the line, not its end.
    LPCWSTR Line() const { return m_szLine; }
    int Length() const { return m_nLength; }

    // Adds `size` bytes and calls deliver(line, length) for every line they
    // complete; a line may begin in one call and end in a later one.
    template <typename Deliver> void Feed(const BYTE* data, SIZE_T size, Deliver&& deliver) {
        for (SIZE_T i = 0; i < size; i++)
            if (Add(data[i]) == LINE_DONE) deliver(Line(), Length());
    }

  private:
    WCHAR m_szLine[LINE_CHARS] = {};
    int m_nCount = 0;  // characters of the open line
    int m_nLength = 0; // characters of the last completed line
};
