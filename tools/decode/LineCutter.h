// Cuts a byte stream into lines exactly as the link's reader thread does:
// each line up to and including its line feed, bytes widened by sign
// extension, delivered with its length (a NUL byte is a character of the
// line); 511 characters without a line feed are dropped together with the
// next byte; a last line without a line feed is never delivered.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>

class LineCutter {
  public:
    // `line` is NUL-terminated; `length` counts its characters, line feed
    // included.
    using Deliver = std::function<void(const WCHAR* line, int length)>;
    explicit LineCutter(Deliver deliver) : m_deliver(std::move(deliver)) {}
    void feed(const unsigned char* data, size_t size);

  private:
    Deliver m_deliver;
    WCHAR m_line[512] = {};
    int m_count = 0;
};
