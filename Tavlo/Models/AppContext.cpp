#include "Tavlo/Models/AppContext.h"

#include "Unicode/Text.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

struct Entry {
    StyleContext context;
    const char16_t *text;
};

// Built-in applications, in each context's order: the bundle identifiers first, then the
// WM_CLASS classes of the Linux clients. Web services without a client of their own, and other
// platforms' own applications, are left to the title words, which match browser titles here too.
constexpr std::array knownAppTable{
    Entry{StyleContext::personal, u"net.whatsapp.WhatsApp"},
    Entry{StyleContext::personal, u"desktop.WhatsApp"},
    Entry{StyleContext::personal, u"ru.keepcoder.Telegram"},
    Entry{StyleContext::personal, u"com.tdesktop.Telegram"},
    Entry{StyleContext::personal, u"com.hnc.Discord"},
    Entry{StyleContext::personal, u"com.apple.MobileSMS"},
    Entry{StyleContext::personal, u"com.facebook.archon"},
    Entry{StyleContext::personal, u"org.whispersystems.signal-desktop"},
    Entry{StyleContext::personal, u"com.burbn.instagram"},
    Entry{StyleContext::personal, u"TelegramDesktop"},
    Entry{StyleContext::personal, u"discord"},
    Entry{StyleContext::personal, u"Signal"},
    Entry{StyleContext::work, u"com.tinyspeck.slackmacgap"},
    Entry{StyleContext::work, u"com.microsoft.teams2"},
    Entry{StyleContext::work, u"com.microsoft.teams"},
    Entry{StyleContext::work, u"com.linkedin.LinkedIn"},
    Entry{StyleContext::work, u"Slack"},
    Entry{StyleContext::work, u"teams-for-linux"},
    Entry{StyleContext::work, u"Microsoft Teams - Preview"},
    Entry{StyleContext::email, u"com.apple.mail"},
    Entry{StyleContext::email, u"com.microsoft.Outlook"},
    Entry{StyleContext::email, u"com.superhuman.electron"},
    Entry{StyleContext::email, u"com.readdle.smartemail-Mac"},
    Entry{StyleContext::email, u"com.google.Gmail"},
    Entry{StyleContext::email, u"it.bloop.airmail2"},
    Entry{StyleContext::email, u"com.mimestream.Mimestream"},
    Entry{StyleContext::email, u"thunderbird"},
    Entry{StyleContext::email, u"Thunderbird"},
    Entry{StyleContext::email, u"Evolution"},
    Entry{StyleContext::email, u"Geary"},
    Entry{StyleContext::email, u"kmail"},
    Entry{StyleContext::email, u"Claws-mail"},
    Entry{StyleContext::email, u"Mailspring"},
};

// Words that name a web application in a window title, tried in this order.
constexpr std::array titleKeywordTable{
    Entry{StyleContext::personal, u"WhatsApp"},  Entry{StyleContext::personal, u"Telegram"},
    Entry{StyleContext::personal, u"Discord"},   Entry{StyleContext::personal, u"Instagram"},
    Entry{StyleContext::personal, u"Messenger"}, Entry{StyleContext::personal, u"Signal"},
    Entry{StyleContext::work, u"Slack"},         Entry{StyleContext::work, u"Microsoft Teams"},
    Entry{StyleContext::work, u"LinkedIn"},      Entry{StyleContext::work, u"Google Chat"},
    Entry{StyleContext::email, u"Gmail"},        Entry{StyleContext::email, u"Outlook"},
    Entry{StyleContext::email, u"Inbox"},        Entry{StyleContext::email, u"Proton Mail"},
    Entry{StyleContext::email, u"Superhuman"},   Entry{StyleContext::email, u"Yahoo Mail"},
};

constexpr std::array classifiedContexts{StyleContext::personal, StyleContext::work, StyleContext::email};

// The keywords folded once, for case-insensitive matching that doesn't depend on the locale.
const std::vector<std::pair<StyleContext, QString>> &foldedKeywords() {
    static const std::vector<std::pair<StyleContext, QString>> folded = [] {
        std::vector<std::pair<StyleContext, QString>> out;
        for (const Entry &entry : titleKeywordTable)
            out.emplace_back(entry.context, Unicode::fold(QString::fromUtf16(entry.text), Unicode::CaseFold));
        return out;
    }();
    return folded;
}

QCoro::Task<std::optional<QString>> windowTitle(Desktop &desktop, std::int32_t pid) {
    const AXElementRef app = desktop.accessibility().applicationElement(pid);
    if (!app)
        co_return std::nullopt;
    app->setMessagingTimeout(AppContext::titleTimeout);
    const AXResult window = co_await app->copyAttribute(AXName::focusedWindow);
    const auto *element = std::get_if<AXElementRef>(&window.value);
    if (window.error != AXError::success || !element || !*element)
        co_return std::nullopt;
    const AXElementRef focused = *element;
    focused->setMessagingTimeout(AppContext::titleTimeout);
    const AXResult title = co_await focused->copyAttribute(AXName::title);
    if (const auto *text = std::get_if<QString>(&title.value); text && title.error == AXError::success)
        co_return *text;
    co_return std::nullopt;
}

} // namespace

namespace AppContext {

const Apps &knownApps() {
    static const Apps apps = [] {
        Apps out;
        for (const Entry &entry : knownAppTable)
            out[entry.context].append(QString::fromUtf16(entry.text));
        return out;
    }();
    return apps;
}

bool sameApp(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x += 32;
        if (y >= u'A' && y <= u'Z')
            y += 32;
        if (x != y)
            return false;
    }
    return true;
}

StyleContext context(const std::optional<QString> &bundleID, const std::optional<QString> &title, const Apps &extra) {
    if (bundleID) {
        const auto holds = [&](const QStringList &ids) {
            return std::any_of(ids.begin(), ids.end(), [&](const QString &id) { return sameApp(id, *bundleID); });
        };
        for (const StyleContext c : classifiedContexts) {
            if (holds(knownApps().value(c)) || holds(extra.value(c)))
                return c;
        }
    }
    if (!title)
        return StyleContext::other;
    const QString folded = Unicode::fold(*title, Unicode::CaseFold);
    for (const auto &[c, word] : foldedKeywords())
        if (folded.contains(word))
            return c;
    return StyleContext::other;
}

QCoro::Task<StyleContext> current(Desktop &desktop, Apps extra) {
    const std::optional<RunningApplication> front = desktop.workspace().frontmostApplication();
    if (!front)
        co_return StyleContext::other;
    const std::optional<QString> title = co_await windowTitle(desktop, front->pid);
    co_return context(front->bundleID, title, extra);
}

} // namespace AppContext
