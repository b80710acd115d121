#pragma once

#include <QByteArrayView>

namespace Unicode {

// Checks that bytes are well-formed UTF-8 without decoding them: no overlong forms, no
// surrogates, nothing past U+10FFFF. The bytes may come in pieces of any size; a sequence split
// between two pieces is carried over.
class Utf8Validator {
public:
    // False from the first byte that can't be UTF-8 on.
    bool feed(QByteArrayView bytes);
    // True when everything fed is UTF-8 and ends on a whole character.
    bool finish() const { return m_ok && m_pending == 0; }

private:
    bool m_ok = true;
    int m_pending = 0; // continuation bytes still due
    unsigned char m_low = 0x80;
    unsigned char m_high = 0xbf;
};

} // namespace Unicode
