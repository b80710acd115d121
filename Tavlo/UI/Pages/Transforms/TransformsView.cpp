#include "Tavlo/UI/Pages/Transforms/TransformsView.h"

#include "Fonts/SymbolIcon.h"
#include "Tavlo/Models/Navigation.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/AdaptiveGridLayout.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/Badge.h"
#include "Tavlo/UI/Controls/CardFrame.h"
#include "Tavlo/UI/Controls/ClickableCard.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/PopupPicker.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/Switch.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
#include "Tavlo/UI/Controls/TextColour.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/UiContext.h"
#include "Tavlo/UI/Pages/Transforms/CreateCard.h"
#include "Tavlo/UI/Pages/Transforms/HowItWorks.h"
#include "Tavlo/UI/Pages/Transforms/TransformCard.h"
#include "Tavlo/UI/Pages/Transforms/TransformEditor.h"
#include "Tavlo/UI/Pages/Transforms/TransformSections.h"
#include "Tavlo/UI/Pages/Transforms/TryItView.h"
#include "Tavlo/UI/Shell/Dialogs.h"
#include "Tavlo/UI/Shell/Popover.h"
#include "Tavlo/UI/Shell/SheetHost.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace {

constexpr int heroHeight = 180;
constexpr qreal heroRadius = 16;
constexpr int pickerWidth = 170;

struct Decoration {
    const char16_t *symbol;
    qreal x;
    qreal y;
};

// The hero's symbols, centred at these fractions of its size.
constexpr std::array<Decoration, 7> decorations = {{
    {u"envelope.fill", 0.76, 0.24},
    {u"message.fill", 0.84, 0.64},
    {u"doc.text.fill", 0.91, 0.26},
    {u"note.text", 0.97, 0.72},
    {u"bubble.left.and.bubble.right.fill", 0.86, 0.06},
    {u"globe", 0.75, 0.82},
    {u"chevron.left.forwardslash.chevron.right", 0.98, 0.10},
}};

QColor white(qreal alpha) {
    QColor colour(Qt::white);
    colour.setAlphaF(float(alpha));
    return colour;
}

// A hero button: a symbol and a label, on a capsule when it has a fill.
class HeroButton final : public QAbstractButton {
public:
    HeroButton(const QString &symbol, const QString &text, QFont font, QColor ink, std::optional<QColor> fill,
               QWidget *parent)
        : QAbstractButton(parent), m_symbol(symbol), m_font(std::move(font)), m_ink(ink), m_fill(fill) {
        setText(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(m_font);
        const int padX = m_fill ? 14 : 0;
        const int padY = m_fill ? 7 : 2;
        const int w = symbolSize + gap + metrics.horizontalAdvance(text()) + 2 * padX;
        return {w, std::max(symbolSize, metrics.height()) + 2 * padY};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown())
            painter.setOpacity(0.75);
        if (m_fill)
            Theme::fillRoundedRect(painter, QRectF(rect()), height() / 2.0, *m_fill);
        const int padX = m_fill ? 14 : 0;
        const QRectF symbolSlot(padX, 0, symbolSize, height());
        SymbolIcon::paint(painter, m_symbol, symbolSlot, m_ink, symbolSize);
        painter.setFont(m_font);
        painter.setPen(m_ink);
        painter.drawText(QRectF(padX + symbolSize + gap, 0, width() - padX * 2 - symbolSize - gap, height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    }

private:
    static constexpr int symbolSize = 13;
    static constexpr int gap = 6;
    QString m_symbol;
    QFont m_font;
    QColor m_ink;
    std::optional<QColor> m_fill;
};

// The auto-apply row's card. Dimmed, it lies under a veil of the page's background at one half,
// which looks exactly like the row drawn at 0.5 over the page, and which takes the pointer.
class DimmableCard final : public CardFrame {
public:
    explicit DimmableCard(QWidget *parent) : CardFrame(parent), m_veil(new Veil(this)) { m_veil->hide(); }

    void setDimmed(bool dimmed) {
        setEnabled(!dimmed);
        m_veil->setGeometry(rect());
        m_veil->setVisible(dimmed);
        m_veil->raise();
    }
    bool isDimmed() const { return m_veil->isVisible(); }

protected:
    void resizeEvent(QResizeEvent *event) override {
        CardFrame::resizeEvent(event);
        m_veil->setGeometry(rect());
        m_veil->raise();
    }

private:
    class Veil final : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent *) override {
            QPainter painter(this);
            QColor veil = Theme::color(Theme::Role::background);
            veil.setAlphaF(0.5f);
            painter.fillRect(rect(), veil);
        }
    };

    Veil *m_veil;
};

PlainLabel *label(const QString &text, const QFont &font, QWidget *parent) {
    auto *out = new PlainLabel(text, parent);
    out->setWordWrap(false);
    out->setFont(font);
    return out;
}

} // namespace

// The panel that explains the feature: a gradient, seven symbols in bubbles and the headline
// with its two buttons.
class TransformsView::Hero final : public QWidget {
public:
    explicit Hero(QWidget *parent) : QWidget(parent) {
        setFixedHeight(heroHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(26, 26, 26, 26);
        column->setSpacing(10);
        auto *headline = label(u"Rewrite anything, anywhere"_s, Theme::serif(26), this);
        setTextColour(headline, Qt::white);
        column->addWidget(headline);
        auto *line = label(u"Highlight text. Press a shortcut. Done."_s, Theme::font(13), this);
        setTextColour(line, white(0.85));
        column->addWidget(line);
        column->addSpacing(4);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        tryButton = new HeroButton(u"play.fill"_s, u"Try it"_s, Theme::font(13, QFont::DemiBold), Qt::black,
                                   QColor(Qt::white), this);
        buttons->addWidget(tryButton);
        howButton = new HeroButton(u"questionmark.circle"_s, u"How it works"_s, Theme::font(13, QFont::Medium),
                                   Qt::white, std::nullopt, this);
        buttons->addWidget(howButton);
        buttons->addStretch(1);
        column->addLayout(buttons);
        column->addStretch(1);
    }

    QAbstractButton *tryButton;
    QAbstractButton *howButton;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(rect());
        painter.setClipPath(Theme::roundedRect(area, heroRadius));
        QLinearGradient gradient(area.topLeft(), area.topRight());
        gradient.setColorAt(0, QColor::fromRgbF(0.17f, 0.15f, 0.22f));
        gradient.setColorAt(0.5, QColor::fromRgbF(0.36f, 0.29f, 0.45f));
        gradient.setColorAt(1, QColor::fromRgbF(0.62f, 0.50f, 0.62f));
        painter.fillRect(area, gradient);
        for (const Decoration &d : decorations) {
            const QPointF centre(area.width() * d.x, area.height() * d.y);
            const QRectF bubble(centre.x() - 19, centre.y() - 19, 38, 38);
            painter.setPen(Qt::NoPen);
            painter.setBrush(white(0.16));
            painter.drawEllipse(bubble);
            painter.setPen(QPen(white(0.25), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(bubble.adjusted(0.5, 0.5, -0.5, -0.5));
            SymbolIcon::paint(painter, QString::fromUtf16(d.symbol), bubble, white(0.9), 15);
        }
    }
};

TransformsView::TransformsView(AppStore &store, TransformController &controller, Navigation &navigation,
                               const UiContext &context, QWidget *parent)
    : PageFrame(context.appearance, parent), m_store(store), m_controller(controller), m_navigation(navigation),
      m_context(context) {
    column()->setSpacing(24);
    addWidget(header());
    m_hero = new Hero(content());
    m_tryButton = m_hero->tryButton;
    m_howButton = m_hero->howButton;
    connect(m_tryButton, &QAbstractButton::clicked, this, &TransformsView::tryIt);
    connect(m_howButton, &QAbstractButton::clicked, this, &TransformsView::toggleHow);
    addWidget(m_hero);
    addWidget(autoApply());
    addWidget(myTransforms());

    refresh();
    connect(&m_store, &AppStore::settingsChanged, this, &TransformsView::refresh);
    connect(&m_navigation, &Navigation::pendingEditChanged, this, &TransformsView::openPendingEdit);
}

TransformsView::~TransformsView() {
    // A sheet of this page ends with it; its ending finds the page gone and reports nothing.
    if (m_editor || m_practice) {
        SheetHost &host = SheetHost::of(this);
        if (host.sheet() == m_editor || host.sheet() == m_practice)
            host.dismiss();
    }
}

QWidget *TransformsView::header() {
    auto *row = new QWidget(content());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(label(u"Transforms"_s, Theme::serif(Theme::Metric::pageTitleSize), row));
    layout->addWidget(new Badge(u"Beta"_s, row));
    layout->addStretch(1);
    m_master = new Switch(m_context.ticker, u"Transforms on"_s, row);
    connect(m_master, &Switch::userToggled, this, [this](bool on) {
        AppStore::Settings next = m_store.settings();
        next.transformsEnabled = on;
        m_store.setSettings(next);
    });
    layout->addWidget(m_master);
    return row;
}

QWidget *TransformsView::autoApply() {
    auto *card = new DimmableCard(content());
    m_autoRow = card;
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new IconTile(u"mic.badge.plus"_s, 32, 8, 15, card));
    row->addWidget(label(u"Auto-apply to dictation"_s, Theme::font(14, QFont::DemiBold), card));
    auto *info = new SymbolLabel(u"info.circle"_s, 13, 16, Theme::color(Theme::Role::soft), card);
    info->setToolTip(u"Every dictation goes through the chosen transform before it's typed (about a second longer)."_s
                         .toHtmlEscaped());
    row->addWidget(info);
    row->addStretch(1);
    m_picker = new PopupPicker(m_context.appearance, card);
    m_picker->setFixedWidth(pickerWidth);
    m_picker->setAccessibleName(u"Transform"_s);
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QString id = m_picker->itemData(index).toString();
        if (id.isEmpty() || id == m_store.settings().autoApplyID)
            return;
        AppStore::Settings next = m_store.settings();
        next.autoApplyID = id;
        m_store.setSettings(next);
    });
    row->addWidget(m_picker);
    m_autoSwitch = new Switch(m_context.ticker, u"Auto apply"_s, card);
    connect(m_autoSwitch, &Switch::userToggled, this, [this](bool on) {
        AppStore::Settings next = m_store.settings();
        next.autoApply = on;
        m_store.setSettings(next);
    });
    row->addWidget(m_autoSwitch);
    connect(&m_context.appearance, &Appearance::changed, info,
            [info] { info->setColour(Theme::color(Theme::Role::soft)); });
    return card;
}

QWidget *TransformsView::myTransforms() {
    auto *box = new QWidget(content());
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(label(u"My Transforms"_s, Theme::serif(26), box));
    row->addStretch(1);
    m_reset = new QuietButton(box);
    m_reset->setSymbol(u"arrow.counterclockwise"_s);
    m_reset->setToolTip(u"Reset to defaults"_s);
    m_reset->setAccessibleName(u"Reset to defaults"_s);
    connect(m_reset, &QAbstractButton::clicked, this, &TransformsView::confirmReset);
    row->addWidget(m_reset);
    m_new = new InkButton(u"New"_s, box);
    m_new->setSymbol(u"plus"_s);
    connect(m_new, &QAbstractButton::clicked, this, &TransformsView::createNew);
    row->addWidget(m_new);
    column->addLayout(row);

    m_grid = new QWidget(box);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    m_grid->setSizePolicy(policy);
    m_gridLayout = new AdaptiveGridLayout(m_grid);
    m_createCard = new CreateCard([this] { createNew(); }, m_grid);
    column->addWidget(m_grid);
    return box;
}

void TransformsView::refresh() {
    const AppStore::Settings &settings = m_store.settings();
    m_master->setValue(settings.transformsEnabled);
    m_master->setToolTip(settings.transformsEnabled ? u"Transforms are on"_s : u"Transforms are off"_s);
    m_autoSwitch->setValue(settings.autoApply);
    static_cast<DimmableCard *>(m_autoRow)->setDimmed(!settings.transformsEnabled);
    refreshPicker();
    refreshCards();
}

void TransformsView::refreshPicker() {
    const AppStore::Settings &settings = m_store.settings();
    const QSignalBlocker blocker(m_picker);
    int selected = -1;
    int index = 0;
    for (const Transform &transform : settings.transforms) {
        if (!transform.isRunnable())
            continue;
        if (index < m_picker->count()) {
            if (m_picker->itemText(index) != transform.name)
                m_picker->setItemText(index, transform.name);
            if (m_picker->itemData(index).toString() != transform.id)
                m_picker->setItemData(index, transform.id);
        } else {
            m_picker->addItem(transform.name, transform.id);
        }
        if (transform.id == settings.autoApplyID)
            selected = index;
        ++index;
    }
    while (m_picker->count() > index)
        m_picker->removeItem(m_picker->count() - 1);
    // no runnable transform by that id: no selection, and nothing written until one is picked
    m_picker->setCurrentIndex(selected);
    m_picker->setEnabled(settings.autoApply);
}

void TransformsView::refreshCards() {
    const QList<Transform> &transforms = m_store.settings().transforms;
    QHash<QString, TransformCard *> kept;
    QList<QWidget *> order;
    for (const Transform &transform : transforms) {
        if (kept.contains(transform.id))
            continue;
        TransformCard *card = m_cards.take(transform.id);
        if (card) {
            card->setTransform(transform);
        } else {
            const QString id = transform.id;
            card = new TransformCard(
                transform, [this, id] { edit(id); }, m_grid);
        }
        kept.insert(transform.id, card);
        order.append(card);
    }
    // cards whose transforms are gone; later, since the call may come from one of them
    for (TransformCard *gone : std::as_const(m_cards)) {
        gone->hide();
        gone->deleteLater();
    }
    m_cards = kept;
    order.append(m_createCard);
    m_gridLayout->setWidgets(order);
    for (QWidget *card : std::as_const(order))
        card->show();
}

QList<QWidget *> TransformsView::cards() const { return m_gridLayout->widgets(); }
QWidget *TransformsView::hero() const { return m_hero; }
TransformEditor *TransformsView::editor() const { return m_editor; }
TryItView *TransformsView::practice() const { return m_practice; }
Popover *TransformsView::howPopover() const { return m_howPopover; }

void TransformsView::showEvent(QShowEvent *event) {
    PageFrame::showEvent(event);
    openPendingEdit();
}

void TransformsView::openPendingEdit() {
    if (!isVisible())
        return; // consumed when the page is shown
    const std::optional<QString> id = m_navigation.pendingEdit();
    if (!id)
        return;
    m_navigation.setPendingEdit(std::nullopt);
    edit(*id);
}

void TransformsView::createNew() {
    Transform made = Transform::custom(QString(), m_store.freeShortcut());
    made.name = u"My transform"_s;
    m_store.update(made);
    edit(made.id);
}

TransformEditor *TransformsView::makeEditor(const QString &id) {
    const std::optional<Transform> transform = m_store.transform(id);
    QPointer<TransformsView> self(this);
    auto *editor = new TransformEditor(
        m_store, m_controller, *transform,
        [self] {
            if (self && self->m_editor)
                SheetHost::of(self).dismiss();
        },
        m_context);
    auto *sections = new TransformSections(
        m_store, editor->draft(), [editor](Transform draft) { editor->setDraft(std::move(draft)); }, m_context,
        editor->sectionsSlot());
    editor->sectionsSlot()->layout()->addWidget(sections);
    connect(editor, &TransformEditor::draftChanged, sections,
            [editor, sections] { sections->showDraft(editor->draft()); });
    return editor;
}

void TransformsView::edit(const QString &id) {
    if (!m_store.transform(id))
        return;
    SheetHost &host = SheetHost::of(this);
    if (m_editor && host.sheet() == m_editor) {
        if (m_editing == id)
            return;
        m_editing = id;
        m_editor = makeEditor(id);
        host.replace(m_editor);
        return;
    }
    m_editing = id;
    m_editor = makeEditor(id);
    QPointer<TransformsView> self(this);
    host.present(m_editor, [self] {
        if (self)
            self->m_editing.reset();
    });
}

void TransformsView::tryIt() {
    if (m_tryingIt)
        return;
    const std::optional<Transform> polish = m_store.transform(Transform::polish().id);
    QPointer<TransformsView> self(this);
    m_practice = new TryItView(polish ? polish->shortcut : std::nullopt, [self] {
        if (self && self->m_practice)
            SheetHost::of(self).dismiss();
    });
    m_tryingIt = true;
    SheetHost::of(this).present(m_practice, [self] {
        if (self)
            self->m_tryingIt = false;
    });
}

void TransformsView::toggleHow() {
    if (m_howPopover) {
        m_howPopover->close();
        return;
    }
    auto *how = new HowItWorks;
    const QSize size(HowItWorks::fixedWidth, how->sizeHint().height());
    m_showingHow = true;
    m_howPopover = Popover::show(how, m_howButton, Popover::Edge::below, size);
    QPointer<TransformsView> self(this);
    connect(m_howPopover, &Popover::dismissed, this, [self] {
        if (self)
            self->m_showingHow = false;
    });
}

void TransformsView::confirmReset() {
    if (m_confirmingReset)
        return;
    m_confirmingReset = true;
    QPointer<TransformsView> self(this);
    m_context.dialogs.confirm({u"Reset Polish and Prompt Engineer to how they shipped?"_s,
                               u"Your own transforms stay as they are."_s, u"Reset"_s, true},
                              [self](bool reset) {
                                  if (!self)
                                      return;
                                  self->m_confirmingReset = false;
                                  if (reset)
                                      self->m_store.resetTransforms();
                              });
}
