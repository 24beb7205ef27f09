// Cuts what one client writes towards the receiver into whole lines, so that
// a line is handed on only once its end has arrived and no other client's
// bytes can land inside it. A line longer than the limit is not a command:
// it is discarded up to its end, and counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hub {

class LineGate {
  public:
    explicit LineGate(size_t maxLine = 1024) : maxLine_(maxLine) {}

    // The lines completed by `bytes`, each with its line end.
    std::vector<std::string> feed(std::string_view bytes);
    uint64_t discardedBytes() const { return discarded_; }
    // The unfinished line, dropped when its client goes away.
    size_t pending() const { return partial_.size(); }

  private:
    size_t maxLine_;
    std::string partial_;
    bool skipping_ = false;
    uint64_t discarded_ = 0;
};

// The lines and frames for the receiver, from every client and the
// corrections, each written whole before the next is started. When the
// receiver takes less than arrives, the oldest units not yet started are
// dropped (counted) to keep within the limit.
class WriteQueue {
  public:
    explicit WriteQueue(size_t limit) : limit_(limit) {}

    void push(std::string unit);
    std::string_view front() const;
    void consume(size_t n);
    bool empty() const { return units_.empty(); }
    uint64_t droppedUnits() const { return droppedUnits_; }
    uint64_t written() const { return written_; }

  private:
    size_t limit_;
    std::vector<std::string> units_; // units_[0] is being written from offset_
    size_t first_ = 0;
    size_t offset_ = 0;
    size_t bytes_ = 0;
    uint64_t droppedUnits_ = 0;
    uint64_t written_ = 0;
};

} // namespace hub
