/*
 * Holds the two buffers between the clients and the receiver: LineGate::feed cuts a client's bytes
 * into finished lines across calls, keeping the unfinished end in partial_, and WriteQueue keeps
 * the units for the receiver, whose front() gives the unwritten rest of the current unit and whose
 * consume() advances it by what the receiver took.
 */
#include "LineGate.h"

namespace hub {

std::vector<std::string> LineGate::feed(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const size_t lf = bytes.find('\n');
        const size_t take = lf == std::string_view::npos ? bytes.size() : lf + 1;
        if (skipping_) {
            discarded_ += take;
        } else if (partial_.size() + take > maxLine_) {
            discarded_ += partial_.size() + take;
            partial_.clear();
            skipping_ = true;
        } else {
            partial_.append(bytes.substr(0, take));
        }
        // A newline always ends skipping, so the next line starts clean.
        if (lf != std::string_view::npos) {
            if (!skipping_ && !partial_.empty()) lines.push_back(std::move(partial_));
            partial_.clear();
            skipping_ = false;
        }
        bytes.remove_prefix(take);
    }
    return lines;
}

void WriteQueue::push(std::string unit) {
    bytes_ += unit.size();
    units_.push_back(std::move(unit));
    // The unit being written stays: its start has reached the receiver.
    const size_t keep = offset_ > 0 ? first_ + 1 : first_;
    size_t drop = keep;
    // drop + 1 < size always keeps the newest unit, so one unit larger than the limit still queues
    // alone.
    while (bytes_ > limit_ && drop + 1 < units_.size()) {
        bytes_ -= units_[drop].size();
        ++droppedUnits_;
        ++drop;
    }
    if (drop > keep)
        units_.erase(units_.begin() + static_cast<long>(keep),
                     units_.begin() + static_cast<long>(drop));
}

std::string_view WriteQueue::front() const {
    if (units_.empty()) return {};
    return std::string_view(units_[first_]).substr(offset_);
}

void WriteQueue::consume(size_t n) {
    if (units_.empty()) return;
    offset_ += n;
    written_ += n;
    if (offset_ < units_[first_].size()) return;
    bytes_ -= units_[first_].size();
    offset_ = 0;
    ++first_;
    if (first_ == units_.size()) {
        units_.clear();
        first_ = 0;
    } else if (first_ > 64) {
        units_.erase(units_.begin(), units_.begin() + static_cast<long>(first_));
        first_ = 0;
    }
}

} // namespace hub
