#include "Tavlo/UI/Onboarding/OnboardingTryItStep.h"

#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/KeyNameText.h"
#include "Tavlo/UI/Controls/PlaceholderTextEdit.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/SoftText.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Onboarding/OnboardingHeading.h"
#include "Tavlo/UI/Onboarding/OnboardingTip.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

} // namespace

OnboardingTryItStep::OnboardingTryItStep(const UiContext &context, QString &practice, QWidget *parent)
    : QWidget(parent), m_context(context), m_practice(practice), m_box(new PlaceholderTextEdit(this)),
      m_first(new OnboardingTip(context.fnKey.text(), QString(), context.appearance, this)),
      m_second(new OnboardingTip(u"Alt+1"_s, u"Highlight text anywhere and press Alt+1 to polish it."_s,
                                 context.appearance, this)),
      m_problem(softText(QString(), 12, m_context.appearance, this)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    auto *heading = new OnboardingHeading(u"Try it"_s, u"-"_s, m_context.appearance,
                                          this); // a subtitle, whose text follows the key
    followKeyName(heading->subtitle(), context.fnKey, [](const QString &fn) {
        return u"Click in the box, hold "_s + fn + u", say a sentence, and let go."_s;
    });
    column->addWidget(heading);

    m_box->setFontSize(15);
    m_box->setContentInset(12);
    m_box->setCornerRadius(12);
    m_box->setFixedHeight(150);
    m_box->setPlaceholder(u"Say something like: “let's meet tuesday, no wait, wednesday at 3”"_s);
    // where the text area's inset and the document's margin put the placeholder at 17/12 in the box
    const int margin = int(m_box->document()->documentMargin());
    m_box->setPlaceholderInsets(QMargins(17 - 12 - margin, 12 - 12 - margin, 17 - 12 - margin, 12 - 12 - margin));
    m_box->setPlainText(m_practice);
    column->addWidget(m_box);
    m_problem->setVisible(false);
    column->addWidget(m_problem);
    column->addWidget(m_first);
    column->addWidget(m_second);
    column->addStretch(1);

    connect(m_box, &QPlainTextEdit::textChanged, this, &OnboardingTryItStep::practiceChanged);
    connect(m_context.fnKey.notifier(), &KeyName::Notifier::changed, this, &OnboardingTryItStep::practiceChanged);
    connect(&m_context.appearance, &Appearance::changed, this, &OnboardingTryItStep::applyColours);
    applyColours();
    practiceChanged();
}

void OnboardingTryItStep::setProblem(const QString &problem) {
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
}

void OnboardingTryItStep::practiceChanged() {
    m_practice = m_box->toPlainText();
    if (m_practice.isEmpty())
        m_first->setTip(m_context.fnKey.text(), u"Hold to talk. Double-tap for hands-free, then "_s +
                                                    m_context.fnKey.text() + u" again to stop."_s);
    else
        m_first->setTip(OnboardingTip::checkmark, u"That's it. Tavlo lives in your tray, ready in any app."_s);
}

void OnboardingTryItStep::applyColours() {
    m_box->setFocusStroke(withAlpha(Theme::color(Theme::Role::ink), 0.4));
    QPalette text = m_box->palette();
    text.setColor(QPalette::Text, Theme::color(Theme::Role::ink));
    m_box->setPalette(text);
    QPalette palette = m_box->placeholderLabel()->palette();
    palette.setColor(QPalette::WindowText, withAlpha(Theme::color(Theme::Role::soft), 0.7));
    m_box->placeholderLabel()->setPalette(palette);
    m_box->placeholderLabel()->setForegroundRole(QPalette::WindowText);
}

void OnboardingTryItStep::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_focus.start(m_context.clock, focusDelay, [box = QPointer<PlaceholderTextEdit>(m_box)] {
        if (box)
            box->setFocus(Qt::OtherFocusReason);
    });
}

void OnboardingTryItStep::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_focus.cancel();
}
