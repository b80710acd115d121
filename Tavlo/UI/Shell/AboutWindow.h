#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class Appearance;
class LogoView;
class PlainLabel;

// The small window of "About Tavlo": the mark, the name, the version the build carries and the
// website's link. As large as its texts; it follows the appearance like the other windows.
class AboutWindow final : public QWidget {
    Q_OBJECT

public:
    // `version`: none or empty leaves the version line out; `website`: none leaves the link out.
    // `openURL` opens the link.
    AboutWindow(const QString &version, std::optional<QUrl> website, std::function<void(const QUrl &)> openURL,
                Appearance &appearance, QWidget *parent = nullptr);

    QString versionText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyAppearance();

    LogoView *m_logo = nullptr;
    PlainLabel *m_version = nullptr;
};
