#include "Testing/UI/UiFixture.h"

#include "Tavlo/UI/Controls/Appearance.h"
#include "Testing/Images/ImageCompare.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace Testing {

namespace {

class QuietWaiting final : public SignInPresenter::Waiting {
public:
    explicit QuietWaiting(QuietSignInPresenter &presenter) : m_presenter(presenter) {}
    ~QuietWaiting() override { m_presenter.cancelShown = nullptr; }

private:
    QuietSignInPresenter &m_presenter;
};

// "Suite.Case" with the characters a file name can't carry replaced.
QString testName() {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name =
        info ? QString::fromUtf8(info->test_suite_name()) + u'.' + QString::fromUtf8(info->name()) : u"unnamed"_s;
    for (QChar &c : name) {
        if (c == u'/' || c == u'\\' || c.isSpace())
            c = u'_';
    }
    return name;
}

// The tool-tip form that shows its text literally: "<qt>" and the escaped text (no tag after it).
bool isLiteralToolTip(const QString &tip) {
    if (!Qt::mightBeRichText(tip))
        return true;
    return tip.startsWith(u"<qt>"_s) && !tip.mid(4).contains(u'<');
}

} // namespace

std::unique_ptr<SignInPresenter::Waiting> QuietSignInPresenter::showWaiting(std::function<void()> cancel) {
    ++shown;
    cancelShown = std::move(cancel);
    return std::make_unique<QuietWaiting>(*this);
}

UiFixture::UiFixture(QString folder)
    : dataFolder(std::move(folder)), ui{desktop, clock, ticker, dialogs, appearance, notifications, KeyName(u"fn"_s)} {
    useBackend(std::nullopt);
}

UiFixture::~UiFixture() {
    transforms.reset();
    settings.reset();
    settle();
}

void UiFixture::SetUp() {
    // A steady text cursor: a blinking one would show in some renders and not in others.
    QApplication::setCursorFlashTime(0);
    ASSERT_TRUE(ImageCompare::pinTestFont());
}

void UiFixture::TearDown() {
    // What the case left queued runs before the font is pinned again for the next one.
    settle();
    EXPECT_TRUE(ImageCompare::pinTestFont());
}

void UiFixture::useBackend(std::optional<QUrl> baseURL) {
    transforms.reset();
    settings.reset();
    service = std::make_unique<ScriptedService>(clock, std::move(baseURL), &trace);
    settings = std::make_unique<SettingsModel>(service->client(), desktop, presenter, clock);
    transforms =
        std::make_unique<TransformController>(*store, indicator, changes, *service, desktop, clock, notifications);
}

void UiFixture::show(QWidget &widget, QSize size) {
    widget.resize(size);
    widget.show();
    widget.activateWindow();
    settle();
}

void UiFixture::settle() {
    for (int i = 0; i < 3; ++i) {
        clock.runDue();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // what deleteLater() left: processEvents() alone never deletes
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QImage UiFixture::render(QWidget &widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

void UiFixture::expectGolden(const QImage &image, const QString &name) {
    const QString shots = qEnvironmentVariable("TAVLO_SHOTS_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        const QString path = QDir(shots).filePath(testName() + u'-' + name + u".png"_s);
        EXPECT_TRUE(image.save(path)) << "could not write " << path.toStdString();
    }
    EXPECT_TRUE(ImageCompare::matchesGolden(image, QDir(dataFolder).filePath(name + u".png"_s), {2, 0.002}))
        << "golden " << name.toStdString();
}

::testing::AssertionResult UiFixture::auditPlainText(const QWidget &root) {
    QStringList faults;
    QList<const QWidget *> widgets{&root};
    for (const QWidget *child : root.findChildren<const QWidget *>())
        widgets.push_back(child);
    for (const QWidget *widget : widgets) {
        const QString what = QString::fromLatin1(widget->metaObject()->className()) + u' ' +
                             (widget->objectName().isEmpty() ? u"(unnamed)"_s : widget->objectName());
        if (const auto *label = qobject_cast<const QLabel *>(widget); label && label->textFormat() != Qt::PlainText)
            faults << what + u" shows \""_s + label->text() + u"\" without Qt::PlainText"_s;
        if (!isLiteralToolTip(widget->toolTip()))
            faults << what + u" has a tool tip that renders markup: \""_s + widget->toolTip() + u'"';
    }
    if (faults.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults.join(u'\n').toStdString();
}

QString UiFixture::hostile() { return u"<b>Tom</b> & <i>Jerry</i>\nsecond line"_s; }

} // namespace Testing
