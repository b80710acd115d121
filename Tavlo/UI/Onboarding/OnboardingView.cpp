#include "Tavlo/UI/Onboarding/OnboardingView.h"

#include "Base/FrameTicker.h"
#include "Brand/LogoView.h"
#include "Platform/AccessibilityStatus.h"
#include "Tavlo/Models/Notifications.h"
#include "Tavlo/Models/SettingsModel.h"
#include "Tavlo/System/Links.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/KeyNameText.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/SoftText.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/Tint.h"
#include "Tavlo/UI/Onboarding/OnboardingAccountStep.h"
#include "Tavlo/UI/Onboarding/OnboardingPermissionsStep.h"
#include "Tavlo/UI/Onboarding/OnboardingPoint.h"
#include "Tavlo/UI/Onboarding/OnboardingTryItStep.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int dotHeight = 6;
constexpr int dotWidth = 6;
constexpr int currentDotWidth = 18;
constexpr int skipInset = 14;

QWidget *welcomeStep(const KeyName &fn, Appearance &appearance) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);

    auto *logo = new LogoView(Theme::color(Theme::Role::ink), 1, content);
    logo->setFixedSize(92, logo->heightForWidth(92));
    QObject::connect(&appearance, &Appearance::changed, logo,
                     [logo] { logo->setColour(Theme::color(Theme::Role::ink)); });
    column->addWidget(logo);

    auto *titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(8);
    auto *title = new PlainLabel(u"Write by speaking."_s, content);
    title->setFont(Theme::serif(34));
    Tint::text(title, Theme::Role::ink, appearance);
    auto *subtitle = softText(QString(), 15, appearance, content);
    followKeyName(subtitle, fn, [](const QString &key) {
        return u"Hold "_s + key + u", talk the way you think, and Tavlo types what you meant, in any app."_s;
    });
    titles->addWidget(title);
    titles->addWidget(subtitle);
    column->addLayout(titles);

    auto *points = new QVBoxLayout;
    points->setContentsMargins(0, 6, 0, 0);
    points->setSpacing(16);
    points->addWidget(new OnboardingPoint(u"waveform"_s, u"Talk naturally"_s,
                                          u"Pauses, ums and “no wait, I mean” are fine. You get clean writing."_s,
                                          appearance, content));
    points->addWidget(new OnboardingPoint(u"text.cursor"_s, u"Works everywhere"_s,
                                          u"Email, chat, notes, your browser: anywhere you can type."_s, appearance,
                                          content));
    points->addWidget(new OnboardingPoint(u"wand.and.stars"_s, u"Rewrite with a shortcut"_s,
                                          u"Highlight any text and press Alt+1 to polish it."_s, appearance, content));
    column->addLayout(points);
    column->addStretch(1);
    return content;
}

} // namespace

// One capsule of the step dots: wide and in ink for the current step.
class OnboardingView::StepDot final : public QWidget {
public:
    explicit StepDot(QWidget *parent) : QWidget(parent) { setCurrent(false); }

    void setCurrent(bool current) {
        m_current = current;
        setFixedSize(current ? currentDotWidth : dotWidth, dotHeight);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Theme::fillRoundedRect(painter, QRectF(rect()), dotHeight / 2.0,
                               Theme::color(m_current ? Theme::Role::ink : Theme::Role::border));
    }

private:
    bool m_current = false;
};

// A text-only button: no chrome, `soft` 13-px text after an inset that does not take clicks.
class OnboardingView::PlainButton final : public QAbstractButton {
public:
    PlainButton(const QString &text, QWidget *parent) : QAbstractButton(parent) {
        setText(text);
        setFont(Theme::font(13));
        setCursor(Qt::PointingHandCursor);
        setContentsMargins(skipInset, 0, 0, 0);
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {skipInset + metrics.horizontalAdvance(text()), metrics.height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setFont(font());
        QColor colour = Theme::color(Theme::Role::soft);
        if (isDown())
            colour.setAlphaF(colour.alphaF() * 0.6);
        painter.setPen(colour);
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    bool hitButton(const QPoint &pos) const override { return contentsRect().contains(pos); }
};

// The step that was shown, as a picture over the new one that fades out: the new step shows
// through in proportion, so the two cross-fade. Clicks pass through to the new step at once.
class OnboardingView::Fade final : public QWidget {
public:
    Fade(FrameTicker &ticker, QWidget *parent) : QWidget(parent), m_ticker(ticker) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    void start(const QPixmap &before) {
        // The step area has no background of its own: the picture gets it under the old step, so
        // that it is opaque and fades as one layer.
        m_before = QPixmap(before.size());
        m_before.setDevicePixelRatio(before.devicePixelRatio());
        m_before.fill(Theme::color(Theme::Role::background));
        QPainter(&m_before).drawPixmap(0, 0, before);
        m_start = m_ticker.now();
        m_opacity = 1;
        setGeometry(parentWidget()->rect());
        raise();
        show();
        if (!m_frames)
            m_frames = m_ticker.subscribe([this](double t) { frame(t); });
    }

    bool isRunning() const { return bool(m_frames); }

    void frame(double t) {
        const double progress = std::clamp((t - m_start) / Clock::toSeconds(fadeTime), 0.0, 1.0);
        m_opacity = 1 - progress;
        if (progress >= 1) {
            m_frames.reset();
            m_before = QPixmap();
            hide();
            return;
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_before);
    }

private:
    FrameTicker &m_ticker;
    FrameTicker::Subscription m_frames;
    QPixmap m_before;
    double m_start = 0;
    double m_opacity = 1;
};

OnboardingView::OnboardingView(SettingsModel &model, std::function<void()> finish, OnboardingStep first,
                               const UiContext &context, QWidget *parent)
    : OnboardingView(model, std::move(finish), first, context, Links::website(), parent) {}

OnboardingView::OnboardingView(SettingsModel &model, std::function<void()> finish, OnboardingStep first,
                               const UiContext &context, std::optional<QUrl> website, QWidget *parent)
    : QWidget(parent), m_model(model), m_finish(std::move(finish)), m_context(context), m_website(std::move(website)),
      m_step(first), m_signedIn(model.signedIn()) {
    setFixedSize(fixedSize);
    setPalette(Theme::palette(palette()));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_stepArea = new QWidget(this);
    m_stepLayout = new QVBoxLayout(m_stepArea);
    m_stepLayout->setContentsMargins(44, 52, 44, 0);
    m_stepLayout->setSpacing(0);
    column->addWidget(m_stepArea, 1);
    m_fade = new Fade(m_context.ticker, m_stepArea);

    m_footer = new QWidget(this);
    auto *row = new QHBoxLayout(m_footer);
    row->setContentsMargins(44, 22, 44, 22);

    auto *dotRow = new QHBoxLayout;
    dotRow->setSpacing(6);
    dotRow->setContentsMargins(0, 0, 0, 0);
    for (std::size_t i = 0; i < allCases<OnboardingStep>().size(); ++i) {
        auto *dot = new StepDot(m_footer);
        dotRow->addWidget(dot, 0, Qt::AlignVCenter);
        m_dots.append(dot);
    }
    row->addLayout(dotRow);

    m_skip = new PlainButton(u"Skip"_s, m_footer);
    m_skip->setToolTip(u"Close the welcome; anything missing can be set up in Settings"_s);
    row->addWidget(m_skip, 0, Qt::AlignVCenter);
    row->addStretch(1);

    m_back = new QuietButton(u"Back"_s, m_footer);
    m_quiet = new QuietButton(m_footer);
    m_ink = new InkButton(m_footer);
    for (QWidget *button :
         {static_cast<QWidget *>(m_back), static_cast<QWidget *>(m_quiet), static_cast<QWidget *>(m_ink)})
        row->addWidget(button, 0, Qt::AlignVCenter);
    column->addWidget(m_footer);

    connect(m_skip, &QAbstractButton::clicked, this, [this] { m_finish(); });
    connect(m_back, &QAbstractButton::clicked, this, [this] { setStep(OnboardingFlow::back(m_step)); });
    connect(m_quiet, &QAbstractButton::clicked, this, [this] { press(m_quietTarget); });
    connect(m_ink, &QAbstractButton::clicked, this, [this] { press(m_inkTarget); });

    for (auto signal : {&SettingsModel::microphoneChanged, &SettingsModel::accessibilityChanged,
                        &SettingsModel::inputMonitoringChanged})
        connect(&m_model, signal, this, &OnboardingView::updateFooter);
    connect(&m_model, &SettingsModel::signedInChanged, this, &OnboardingView::signedInChanged);
    // A failed insertion asks for the settings; the application shows our permissions step, and
    // the try-it step says why its text went to the clipboard.
    connect(&m_context.notifications, &Notifications::tavloOpenSettings, this, [this] {
        if (!m_model.accessibility()) {
            m_insertionFailed = true;
            updateTryItProblem();
        }
    });
    for (auto signal : {&SettingsModel::accessibilityChanged, &SettingsModel::accessibilityStateChanged})
        connect(&m_model, signal, this, &OnboardingView::updateTryItProblem);
    connect(&m_context.appearance, &Appearance::changed, this, [this] {
        setPalette(Theme::palette(palette()));
        update();
        for (QWidget *child : findChildren<QWidget *>())
            child->update();
    });

    m_content = stepWidget(m_step);
    m_stepLayout->addWidget(m_content);
    updateFooter();
}

OnboardingView::~OnboardingView() = default;

QAbstractButton *OnboardingView::skipButton() const { return m_skip; }

QWidget *OnboardingView::stepWidget(OnboardingStep step) {
    switch (step) {
    case OnboardingStep::welcome:
        return welcomeStep(m_context.fnKey, m_context.appearance);
    case OnboardingStep::account:
        return new OnboardingAccountStep(m_model, m_context, m_website);
    case OnboardingStep::permissions:
        return new OnboardingPermissionsStep(m_model, m_context);
    case OnboardingStep::tryIt: {
        auto *tryIt = new OnboardingTryItStep(m_context, m_practice);
        if (m_insertionFailed && !m_model.accessibility())
            tryIt->setProblem(AccessibilityAdvice::clipboardReason(m_model.accessibilityState()));
        return tryIt;
    }
    }
    return nullptr;
}

void OnboardingView::updateTryItProblem() {
    if (m_model.accessibility())
        m_insertionFailed = false;
    if (auto *tryIt = qobject_cast<OnboardingTryItStep *>(m_content))
        tryIt->setProblem(m_insertionFailed ? AccessibilityAdvice::clipboardReason(m_model.accessibilityState())
                                            : QString());
}

void OnboardingView::setStep(OnboardingStep step) {
    if (step == m_step)
        return;
    m_step = step;
    // Off screen there is nothing to fade from (and grabbing would lay out a hidden window).
    if (isVisible())
        m_fade->start(m_stepArea->grab());
    QWidget *old = m_content;
    m_content = stepWidget(step);
    delete m_stepLayout->replaceWidget(old, m_content); // the old item is ours to free
    // A step change can come from inside the old step (a sign-in ending in one of its handlers):
    // it goes once that handler has returned.
    old->hide();
    old->deleteLater();
    m_fade->raise();
    updateFooter();
}

bool OnboardingView::isFading() const { return m_fade->isRunning(); }

void OnboardingView::fadeFrame(double t) { m_fade->frame(t); }

OnboardingView::Facts OnboardingView::facts() const {
    return {m_model.signedIn(), m_model.microphone(), m_model.accessibility(), m_model.inputMonitoring()};
}

void OnboardingView::updateFooter() {
    const OnboardingFlow::Footer footer = OnboardingFlow::footer(m_step, facts());
    for (qsizetype i = 0; i < m_dots.size(); ++i)
        static_cast<StepDot *>(m_dots[i])->setCurrent(i == static_cast<int>(m_step));
    m_skip->setVisible(footer.skip);
    m_back->setVisible(footer.back);
    m_quiet->setVisible(false);
    m_ink->setVisible(false);
    m_quietTarget.reset();
    m_inkTarget.reset();
    for (const OnboardingFlow::Button &button : footer.buttons) {
        QAbstractButton *widget = button.style == OnboardingFlow::ButtonStyle::quiet
                                      ? static_cast<QAbstractButton *>(m_quiet)
                                      : static_cast<QAbstractButton *>(m_ink);
        widget->setText(button.title);
        widget->setEnabled(button.enabled);
        widget->setVisible(true);
        (button.style == OnboardingFlow::ButtonStyle::quiet ? m_quietTarget : m_inkTarget) = button.target;
    }
}

void OnboardingView::signedInChanged() {
    const bool now = m_model.signedIn();
    const bool before = std::exchange(m_signedIn, now);
    const OnboardingStep next = OnboardingFlow::afterSignedInChange(m_step, before, now);
    if (next != m_step)
        setStep(next);
    else
        updateFooter();
}

void OnboardingView::press(const std::optional<OnboardingStep> &target) {
    if (target)
        setStep(*target);
    else
        m_finish();
}

void OnboardingView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(Theme::Role::background));
}

// No timer asks again and again (a still welcome costs nothing): the model follows the
// accessibility bus and the sign-in by itself; the rest, which the desktop doesn't announce (a
// microphone plugged in, a key freed by another program), is read when the wizard shows and
// whenever the user comes back to its window (from the desktop's settings, say).
void OnboardingView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_model.refresh();
}

void OnboardingView::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isVisible() && isActiveWindow())
        m_model.refresh();
}
