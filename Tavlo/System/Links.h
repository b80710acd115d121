#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The vendor's web and mail links, from the keys the build was configured with.
namespace Links {

// The website (the Settings footer appends "privacy" or "terms"); read once per process.
std::optional<QUrl> website();
// The support address; read once per process.
std::optional<QString> supportEmail();
// "mailto:<supportEmail>?subject=Tavlo", for Contact Support.
std::optional<QUrl> support();
// A legal page under the website: `name` ("privacy", "terms") appended as the path's last component.
QUrl legal(const QUrl &website, const QString &name);

// The same rules for given key values.
std::optional<QUrl> websiteFrom(const std::optional<QString> &value);
std::optional<QString> supportEmailFrom(const std::optional<QString> &value);
std::optional<QUrl> supportFor(const std::optional<QString> &email);

} // namespace Links
