// Desktop entries as installed programs write them: whatever the reader accepts, written back
// with the format's escapes, reads back to the same values; the catalogue's entry from the same
// bytes has a name and an id.
#include "Base/DesktopEntry.h"
#include "Tavlo/Decoders/AppCatalog.h"
#include "fuzz/FuzzCheck.h"

namespace {

QString escaped(const QString &value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\')
            out += u"\\\\";
        else if (c == u'\n')
            out += u"\\n";
        else if (c == u'\r')
            out += u"\\r";
        else if (c == u'\t')
            out += u"\\t";
        else if (c == u' ' && i == 0)
            out += u"\\s"; // a leading space would go with the "="
        else
            out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(bytes);
    if (!entry)
        return 0;
    QString written = QStringLiteral("[Desktop Entry]\n");
    for (auto it = entry->values().cbegin(); it != entry->values().cend(); ++it) {
        fuzzCheck(!it.key().isEmpty() && !it.key().contains(u'=') && !it.key().contains(u'\n'),
                  "a key is a name before the first \"=\"", it.key());
        written += it.key() + u'=' + escaped(it.value()) + u'\n';
    }
    const QByteArray again = written.toUtf8();
    if (again.size() <= DesktopEntry::maxSize) {
        const std::optional<DesktopEntry> reread = DesktopEntry::parse(again);
        fuzzCheck(reread.has_value(), "a written entry reads back", written);
        fuzzCheck(reread->values() == entry->values(), "a written entry reads back unchanged", written);
    }
    const QString locale = entry->value(QStringLiteral("Locale"));
    const QString name = entry->localized(QStringLiteral("Name"), locale);
    if (!entry->value(QStringLiteral("Name")).isEmpty())
        fuzzCheck(!name.isEmpty(), "a localized name falls back to the plain one", name);
    if (const std::optional<AppCatalog::Entry> app = AppCatalog::parse(bytes, QStringLiteral("fuzz.desktop"), locale))
        fuzzCheck(!app->name.isEmpty() && !app->id.isEmpty(), "a listed application has a name and an id", app->name);
    return 0;
}
