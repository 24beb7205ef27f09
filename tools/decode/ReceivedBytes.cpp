#include "ReceivedBytes.h"

void ReceivedBytes::feed(const unsigned char* data, size_t size, std::string* out) {
    size_t i = 0;
    // The first two bytes tell a record (FF FE) from a plain log.
    while (m_kind == Kind::Unknown && i < size) {
        const unsigned char byte = data[i++];
        if (!m_holding) {
            m_first = byte;
            m_holding = true;
            continue;
        }
        m_holding = false;
        if (m_first == 0xFF && byte == 0xFE) {
            m_kind = Kind::Record;
        } else {
            m_kind = Kind::Plain;
            out->push_back(static_cast<char>(m_first));
            out->push_back(static_cast<char>(byte));
        }
    }
    if (m_kind == Kind::Plain) {
        out->append(reinterpret_cast<const char*>(data + i), size - i);
        return;
    }
    // A record: each unit's low byte (it comes first) is the received byte;
    // a unit may span two reads.
    for (; i < size; ++i) {
        if (!m_holding) out->push_back(static_cast<char>(data[i]));
        m_holding = !m_holding;
    }
}

void ReceivedBytes::finish(std::string* out) {
    // A one-byte log is plain. A record cut inside its last unit has already
    // given out that unit's low byte.
    if (m_kind == Kind::Unknown && m_holding) out->push_back(static_cast<char>(m_first));
    m_holding = false;
}
