#include "Tavlo/UI/Shell/AboutWindow.h"

#include "Brand/LogoView.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/LinkButton.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/SoftText.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Shell/WidgetDialogs.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AboutWindow::AboutWindow(const QString &version, std::optional<QUrl> website, std::function<void(const QUrl &)> openURL,
                         Appearance &appearance, QWidget *parent)
    : QWidget(parent, Qt::Dialog) {
    setWindowTitle(u"About Tavlo"_s);
    setObjectName(u"about"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(36, 28, 36, 22);
    column->setSpacing(0);

    m_logo = new LogoView(Theme::color(Theme::Role::ink), 1, this);
    m_logo->setFixedSize(int(LogoView::widthForHeight(40)), 40);
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    column->addSpacing(14);

    auto *name = new PlainLabel(u"Tavlo"_s, this);
    name->setWordWrap(false);
    name->setFont(Theme::serif(26));
    name->setAlignment(Qt::AlignHCenter);
    column->addWidget(name, 0, Qt::AlignHCenter);

    if (!version.isEmpty()) {
        column->addSpacing(4);
        m_version = softText(u"Version "_s + version, 13, appearance, this);
        m_version->setWordWrap(false);
        m_version->setAlignment(Qt::AlignHCenter);
        column->addWidget(m_version, 0, Qt::AlignHCenter);
    }
    if (website) {
        column->addSpacing(10);
        auto *link = new LinkButton(website->toString(QUrl::RemoveUserInfo), this, 13);
        link->setObjectName(u"website"_s);
        connect(link, &QAbstractButton::clicked, this, [openURL, url = *website] {
            if (openURL)
                openURL(url);
        });
        column->addWidget(link, 0, Qt::AlignHCenter);
    }

    column->addSpacing(18);
    auto *close = new QuietButton(u"Close"_s, this);
    close->setObjectName(u"close"_s);
    connect(close, &QAbstractButton::clicked, this, &QWidget::close);
    column->addWidget(close, 0, Qt::AlignRight);

    applyAppearance();
    connect(&appearance, &Appearance::changed, this, &AboutWindow::applyAppearance);
    // As large as its texts and its title: neither cut nor stretched by the window manager.
    setFixedSize(sizeHint().expandedTo(QSize(WidgetDialogs::widthForTitle(windowTitle()), 0)));
}

QString AboutWindow::versionText() const { return m_version ? m_version->text() : QString(); }

void AboutWindow::applyAppearance() {
    setPalette(Theme::palette(palette()));
    m_logo->setColour(Theme::color(Theme::Role::ink));
    update();
    for (QWidget *child : findChildren<QWidget *>())
        child->update();
}

void AboutWindow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(Theme::Role::background));
}
