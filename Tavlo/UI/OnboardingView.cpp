#include "Tavlo/UI/OnboardingView.h"

#include "Tavlo/SettingsModel.h"
#include "Tavlo/UI/Appearance.h"
#include "Tavlo/UI/InkButton.h"
#include "Tavlo/UI/PlainLabel.h"
#include "Tavlo/UI/QuietButton.h"
#include "Tavlo/UI/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int dotHeight = 6;
constexpr int dotWidth = 6;
constexpr int currentDotWidth = 18;
constexpr int skipInset = 14;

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

OnboardingView::OnboardingView(SettingsModel &model, std::function<void()> finish, OnboardingStep first,
                               const UiContext &context, QWidget *parent)
    : QWidget(parent), m_model(model), m_finish(std::move(finish)), m_context(context), m_step(first),
      m_signedIn(model.signedIn()) {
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
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(step == OnboardingStep::welcome ? 22 : 18);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *label = new PlainLabel(toString(step), content);
    label->setFont(Theme::font(13));
    layout->addWidget(label);
    layout->addStretch(1);
    return content;
}

void OnboardingView::setStep(OnboardingStep step) {
    if (step == m_step)
        return;
    m_step = step;
    QWidget *old = m_content;
    m_content = stepWidget(step);
    delete m_stepLayout->replaceWidget(old, m_content); // the old item is ours to free
    delete old;
    updateFooter();
}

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

void OnboardingView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_refresh.start(m_context.clock, refreshPeriod, [this] { m_model.refresh(); });
}

void OnboardingView::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_refresh.cancel();
}
