#include "Unicode/Utf8.h"

#include <cstdint>
#include <cstring>

namespace Unicode {

bool Utf8Validator::feed(QByteArrayView bytes) {
    if (!m_ok)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const end = p + bytes.size();
    while (p < end) {
        if (m_pending > 0) {
            const unsigned char c = *p++;
            if (c < m_low || c > m_high)
                return m_ok = false;
            --m_pending;
            m_low = 0x80;
            m_high = 0xbf;
            continue;
        }
        // Most text is ASCII: skip it eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if (word & 0x8080808080808080u)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char c = *p++;
        if (c < 0x80)
            continue;
        // The lead byte fixes the length and the range of the first continuation byte, which
        // is where overlong forms, surrogates and code points past U+10FFFF are ruled out.
        if (c >= 0xc2 && c <= 0xdf) {
            m_pending = 1;
        } else if (c == 0xe0) {
            m_pending = 2;
            m_low = 0xa0;
        } else if (c == 0xed) {
            m_pending = 2;
            m_high = 0x9f;
        } else if (c >= 0xe1 && c <= 0xef) {
            m_pending = 2;
        } else if (c == 0xf0) {
            m_pending = 3;
            m_low = 0x90;
        } else if (c >= 0xf1 && c <= 0xf3) {
            m_pending = 3;
        } else if (c == 0xf4) {
            m_pending = 3;
            m_high = 0x8f;
        } else {
            return m_ok = false;
        }
    }
    return true;
}

} // namespace Unicode
