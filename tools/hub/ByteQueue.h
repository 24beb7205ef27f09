// What one output has yet to take. When a reader falls behind and the queue
// would pass its limit, the oldest bytes go, up to the end of a line so that
// the reader resumes at a sentence's start; they are counted as the reader's
// loss. Nobody else's data waits for a slow reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hub {

class ByteQueue {
  public:
    explicit ByteQueue(size_t limit) : limit_(limit) {}

    void push(std::string_view bytes);
    std::string_view front() const { return std::string_view(buf_).substr(head_); }
    void consume(size_t n);
    size_t size() const { return buf_.size() - head_; }
    bool empty() const { return size() == 0; }
    uint64_t dropped() const { return dropped_; }

  private:
    size_t limit_;
    std::string buf_;
    size_t head_ = 0;
    uint64_t dropped_ = 0;
};

} // namespace hub
