#include "ByteQueue.h"

namespace hub {

void ByteQueue::push(std::string_view bytes) {
    buf_.append(bytes);
    if (size() <= limit_) return;
    size_t cut = head_ + (size() - limit_);
    const size_t lf = buf_.find('\n', cut);
    // The rest of a cut line goes too, unless that would empty the queue.
    if (lf != std::string::npos && lf + 1 < buf_.size()) cut = lf + 1;
    dropped_ += cut - head_;
    head_ = cut;
    if (head_ > buf_.size() / 2) {
        buf_.erase(0, head_);
        head_ = 0;
    }
}

void ByteQueue::consume(size_t n) {
    head_ += n < size() ? n : size();
    if (head_ == buf_.size()) {
        buf_.clear();
        head_ = 0;
    } else if (head_ > 65536 && head_ > buf_.size() / 2) {
        buf_.erase(0, head_);
        head_ = 0;
    }
}

} // namespace hub
