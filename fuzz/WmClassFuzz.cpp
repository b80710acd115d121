// WM_CLASS as a window sets it ("instance\0class\0"): the first byte picks the property's type and
// format (0: STRING of 8-bit units, the only form that counts), the rest is the property. A class
// read is the second part as Latin-1, never empty, and bytes after its end change nothing.
#include "Platform/X11/X11Windows.h"
#include "fuzz/FuzzCheck.h"

#include <xcb/xproto.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray bytes = fuzzBytes(data + 1, size - 1);
    const xcb_atom_t type = data[0] & 1 ? XCB_ATOM_ATOM : XCB_ATOM_STRING;
    const std::uint8_t format = data[0] & 2 ? 32 : 8;
    const std::optional<QString> cls = X11Windows::wmClassFrom(type, format, bytes);
    if (type != XCB_ATOM_STRING || format != 8) {
        fuzzCheck(!cls, "only a STRING of 8-bit units is a class");
        return 0;
    }
    const QList<QByteArray> parts = bytes.split('\0');
    if (!cls) {
        fuzzCheck(parts.size() < 2 || parts[1].isEmpty(), "a class that is there is read");
        return 0;
    }
    fuzzCheck(parts.size() >= 2 && *cls == QString::fromLatin1(parts[1]), "the class is the second part", *cls);
    fuzzCheck(!cls->isEmpty() && !cls->contains(QChar(u'\0')), "a class is a name", *cls);
    const qsizetype end = parts[0].size() + 1 + parts[1].size();
    fuzzCheck(X11Windows::wmClassFrom(type, format, bytes.left(end) + QByteArray("\0more\0", 6)) == cls,
              "bytes after the class change nothing", *cls);
    return 0;
}
