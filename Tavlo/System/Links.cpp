#include "Tavlo/System/Links.h"

#include "Tavlo/BuildConfig.h"

namespace {

std::optional<QUrl> parsedUrl(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

std::optional<QUrl> Links::websiteFrom(const std::optional<QString> &value) {
    if (!value || value->isEmpty())
        return std::nullopt;
    return parsedUrl(*value);
}

std::optional<QString> Links::supportEmailFrom(const std::optional<QString> &value) {
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

std::optional<QUrl> Links::supportFor(const std::optional<QString> &email) {
    if (!email)
        return std::nullopt;
    return parsedUrl(QStringLiteral("mailto:") + *email + QStringLiteral("?subject=Tavlo"));
}

std::optional<QUrl> Links::website() {
    static const std::optional<QUrl> url = websiteFrom(BuildConfig::value(BuildConfig::website));
    return url;
}

std::optional<QString> Links::supportEmail() {
    static const std::optional<QString> email = supportEmailFrom(BuildConfig::value(BuildConfig::supportEmail));
    return email;
}

std::optional<QUrl> Links::support() { return supportFor(supportEmail()); }

QUrl Links::legal(const QUrl &website, const QString &name) {
    // Appended as a component: resolving would replace the last segment of ".../legal".
    QUrl url = website;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + name);
    return url;
}
