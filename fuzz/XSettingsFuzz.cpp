// The XSETTINGS reader (the settings manager's property, read for the theme's name): the first
// line names the setting, the rest is the property. A value found is the one the property holds:
// bytes after it change nothing, and the same setting written alone into a property of its own
// (by the writer below, in either byte order) reads back as that value.
#include "Platform/X11/X11Appearance.h"
#include "fuzz/FuzzCheck.h"

#include <QtEndian>

namespace {

QByteArray card16(quint16 value, bool bigEndian) {
    QByteArray out(2, '\0');
    if (bigEndian)
        qToBigEndian(value, out.data());
    else
        qToLittleEndian(value, out.data());
    return out;
}

QByteArray card32(quint32 value, bool bigEndian) {
    QByteArray out(4, '\0');
    if (bigEndian)
        qToBigEndian(value, out.data());
    else
        qToLittleEndian(value, out.data());
    return out;
}

QByteArray padded(QByteArray bytes) {
    bytes.append((4 - bytes.size() % 4) % 4, '\0');
    return bytes;
}

// A property holding an integer setting, then the string setting `name` = `value`.
QByteArray property(const QByteArray &name, const QByteArray &value, bool bigEndian) {
    QByteArray out;
    out += char(bigEndian ? 1 : 0);
    out += QByteArray(3, '\0');
    out += card32(7, bigEndian);
    out += card32(2, bigEndian);
    const QByteArray other = QByteArrayLiteral("Net/Other");
    out += char(0) + QByteArray(1, '\0') + card16(quint16(other.size()), bigEndian) + padded(other) +
           card32(1, bigEndian) + card32(42, bigEndian);
    out += char(1) + QByteArray(1, '\0') + card16(quint16(name.size()), bigEndian) + padded(name) +
           card32(3, bigEndian) + card32(quint32(value.size()), bigEndian) + padded(value);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input = fuzzBytes(data, size);
    const qsizetype cut = input.indexOf('\n');
    if (cut < 0 || cut > 0xffff)
        return 0;
    const QByteArray name = input.left(cut);
    const QByteArray bytes = input.mid(cut + 1);
    const std::optional<QString> value = X11Appearance::xsettingsString(bytes, name);
    fuzzCheck(X11Appearance::xsettingsString(bytes, name) == value, "the property reads the same twice");
    if (!value)
        return 0;
    fuzzCheck(X11Appearance::xsettingsString(bytes + QByteArrayLiteral("\x01\xff\xff\xff"), name) == value,
              "bytes after the value change nothing", *value);
    // the raw value, as the property holds it: its UTF-8 (fromUtf8 replaced what wasn't)
    const QByteArray raw = value->toUtf8();
    for (const bool bigEndian : {false, true})
        fuzzCheck(X11Appearance::xsettingsString(property(name, raw, bigEndian), name) == value,
                  "a setting written alone reads back", *value);
    return 0;
}
