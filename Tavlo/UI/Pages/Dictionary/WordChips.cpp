#include "Tavlo/UI/Pages/Dictionary/WordChips.h"

#include "Fonts/SymbolIcon.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/FlowLayout.h"
#include "Tavlo/UI/Controls/LiteralToolTip.h"
#include "Tavlo/UI/Controls/TextMeasures.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Pages/Dictionary/DictionaryModel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolTip>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QFont &wordFont() {
    static const QFont font = Theme::font(WordChips::fontSize);
    return font;
}

QString removeName(const QString &word) { return u"Remove "_s + word; }

// One chip's cross as accessibility tools see it: a button named "Remove <word>".
class CrossAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CrossAccessible(WordChips *chips, quint64 serial) : m_chips(chips), m_serial(serial) {}

    bool isValid() const override { return index() >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_chips ? m_chips->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_chips.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        const int i = index();
        return i >= 0 && t == QAccessible::Name ? removeName(m_chips->word(i)) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        const int i = index();
        if (i < 0)
            return {};
        const QRect local = m_chips->crossRect(i);
        return QRect(m_chips->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state;
        const int i = index();
        state.focusable = true;
        state.invisible = i < 0 || !m_chips->isVisible();
        state.focused = i >= 0 && m_chips->focusedCross() == i;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override {
        const int i = index();
        if (i >= 0 && name == pressAction())
            m_chips->press(i);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    quint64 serial() const { return m_serial; }

private:
    int index() const {
        if (!m_chips)
            return -1;
        const int i = m_chips->indexOfSerial(m_serial);
        return i >= 0 && m_chips->isShown(i) ? i : -1;
    }

    QPointer<WordChips> m_chips;
    quint64 m_serial;
};

// The chips' area: a grouping whose children are the shown chips' crosses, in their order.
class WordChipsAccessible final : public QAccessibleWidget {
public:
    explicit WordChipsAccessible(WordChips *chips) : QAccessibleWidget(chips, QAccessible::Grouping) {}
    ~WordChipsAccessible() override {
        for (const QAccessible::Id id : std::as_const(m_crosses))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(chips()->shownIndexes().size()); }
    QAccessibleInterface *child(int index) const override {
        const QList<int> shown = chips()->shownIndexes();
        if (index < 0 || index >= shown.size())
            return nullptr;
        return cross(chips()->serial(shown.at(index)));
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        for (auto it = m_crosses.cbegin(); it != m_crosses.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) != child)
                continue;
            const int index = chips()->indexOfSerial(it.key());
            return int(chips()->shownIndexes().indexOf(index));
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        const QPoint local = chips()->mapFromGlobal(QPoint(x, y));
        for (const int index : chips()->shownIndexes())
            if (chips()->crossRect(index).contains(local))
                return cross(chips()->serial(index));
        return nullptr;
    }
    QAccessibleInterface *focusChild() const override {
        const std::optional<int> focused = chips()->focusedCross();
        return focused ? cross(chips()->serial(*focused)) : nullptr;
    }

private:
    WordChips *chips() const { return static_cast<WordChips *>(widget()); }

    QAccessibleInterface *cross(quint64 serial) const {
        if (const auto known = m_crosses.constFind(serial); known != m_crosses.cend())
            return QAccessible::accessibleInterface(*known);
        auto *made = new CrossAccessible(chips(), serial);
        m_crosses.insert(serial, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    mutable QHash<quint64, QAccessible::Id> m_crosses;
};

QAccessibleInterface *accessibleChips(const QString &className, QObject *object) {
    if (className == u"WordChips"_s && object && object->isWidgetType())
        return new WordChipsAccessible(static_cast<WordChips *>(object));
    return nullptr;
}

} // namespace

WordChips::WordChips(Appearance &appearance, QWidget *parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleChips);
        return true;
    }();
    Q_UNUSED(installed);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    connect(&appearance, &Appearance::changed, this, qOverload<>(&QWidget::update));
}

WordChips::~WordChips() = default;

std::unique_ptr<WordChips::Chip> WordChips::makeChip(const QString &word) {
    auto chip = std::make_unique<Chip>();
    chip->word = word;
    chip->key = DictionaryModel::wordKey(word);
    chip->serial = m_nextSerial++;
    // one line: a stored word may hold a line break, which the chip shows as a space
    QString line = word;
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    chip->text.setText(line);
    chip->text.setTextFormat(Qt::PlainText);
    const QFontMetricsF metrics(wordFont());
    const qreal textWidth = TextMeasures::advance(wordFont(), line);
    const int height = std::max(int(std::ceil(metrics.height())), crossSlot - 4) + 2 * insetY;
    chip->size = QSize(int(std::ceil(textWidth)) + spacing + crossSize + 2 * insetX, height);
    ++m_made;
    return chip;
}

void WordChips::setWords(const QStringList &words) {
    std::vector<std::unique_ptr<Chip>> old = std::move(m_chips);
    QHash<ChipKey, std::size_t> known;
    known.reserve(qsizetype(old.size()));
    {
        QHash<QString, int> seen;
        for (std::size_t i = 0; i < old.size(); ++i)
            known.insert({old[i]->word, seen[old[i]->word]++}, i);
    }
    m_chips.clear();
    m_chips.reserve(std::size_t(words.size()));
    QHash<QString, int> seen;
    for (const QString &word : words) {
        const auto found = known.constFind({word, seen[word]++});
        if (found != known.cend() && old[*found])
            m_chips.push_back(std::move(old[*found]));
        else
            m_chips.push_back(makeChip(word));
    }
    m_dropped += int(std::count_if(old.begin(), old.end(), [](const auto &chip) { return bool(chip); }));
    if (m_held && indexOfSerial(*m_held) < 0)
        m_held.reset();
    if (m_down && indexOfSerial(*m_down) < 0)
        m_down.reset();
    chipsChanged();
}

void WordChips::setSearchKey(const QString &key) {
    bool changed = false;
    for (const std::unique_ptr<Chip> &chip : m_chips) {
        const bool shown = DictionaryModel::matches(chip->key, key);
        changed |= shown != chip->shown;
        chip->shown = shown;
    }
    if (changed)
        chipsChanged();
}

QList<int> WordChips::shownIndexes() const {
    QList<int> shown;
    shown.reserve(qsizetype(m_chips.size()));
    for (std::size_t i = 0; i < m_chips.size(); ++i)
        if (m_chips[i]->shown)
            shown.append(int(i));
    return shown;
}

int WordChips::indexOfSerial(quint64 serial) const {
    const auto found = std::find_if(m_chips.begin(), m_chips.end(),
                                    [serial](const std::unique_ptr<Chip> &chip) { return chip->serial == serial; });
    return found == m_chips.end() ? -1 : int(found - m_chips.begin());
}

QRect WordChips::chipRect(int index) const {
    const Chip &chip = *m_chips.at(std::size_t(index));
    return chip.shown ? QRect(chip.place, chip.size) : QRect();
}

QRect WordChips::crossRect(int index) const {
    const QRect chip = chipRect(index);
    if (chip.isEmpty())
        return {};
    // the button's slot is a little larger than its glyph; centred on the glyph's place
    const int glyphLeft = chip.width() - insetX - crossSize;
    return QRect(chip.x() + glyphLeft - (crossSlot - crossSize) / 2, chip.y() + (chip.height() - crossSlot) / 2,
                 crossSlot, crossSlot);
}

int WordChips::crossAt(const QPoint &point) const {
    for (std::size_t i = 0; i < m_chips.size(); ++i)
        if (m_chips[i]->shown && crossRect(int(i)).contains(point))
            return int(i);
    return -1;
}

QString WordChips::toolTipAt(const QPoint &point) const {
    const int index = crossAt(point);
    // names come from the settings file: the tool tip shows them literally
    return index < 0 ? QString() : literalToolTip(removeName(word(index)));
}

std::optional<int> WordChips::focusedCross() const {
    if (!m_focus || !hasFocus())
        return std::nullopt;
    const int index = indexOfSerial(*m_focus);
    return index >= 0 && isShown(index) ? std::optional<int>(index) : std::nullopt;
}

void WordChips::press(int index) {
    // the page may drop this chip, and every other, before the call returns
    const QString removed = word(index);
    onRemove(removed);
}

QList<QSizeF> WordChips::shownSizes() const {
    QList<QSizeF> sizes;
    sizes.reserve(qsizetype(m_chips.size()));
    for (const std::unique_ptr<Chip> &chip : m_chips)
        if (chip->shown)
            sizes.append(QSizeF(chip->size));
    return sizes;
}

QSize WordChips::sizeHint() const {
    const QSizeF size = FlowLayout::measure(shownSizes(), std::nullopt, gap);
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

int WordChips::heightForWidth(int width) const {
    // a layout pass asks the same width several times
    if (m_heightFor.first != width)
        m_heightFor = {width, int(std::ceil(FlowLayout::measure(shownSizes(), qreal(width), gap).height()))};
    return m_heightFor.second;
}

void WordChips::chipsChanged() {
    m_heightFor = {-1, 0};
    const bool any = std::any_of(m_chips.begin(), m_chips.end(), [](const auto &chip) { return chip->shown; });
    setFocusPolicy(any ? Qt::TabFocus : Qt::NoFocus);
    if (m_focus && indexOfSerial(*m_focus) < 0)
        m_focus.reset();
    updateGeometry();
    place();
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }
}

void WordChips::place() {
    QList<Chip *> shown;
    QList<QSizeF> sizes;
    for (const std::unique_ptr<Chip> &chip : m_chips) {
        if (!chip->shown)
            continue;
        shown.append(chip.get());
        sizes.append(QSizeF(chip->size));
    }
    const QList<QPointF> points = FlowLayout::place(sizes, QRectF(rect()), gap);
    for (qsizetype i = 0; i < shown.size(); ++i)
        shown.at(i)->place = points.at(i).toPoint();
}

void WordChips::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void WordChips::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    for (const std::unique_ptr<Chip> &chip : m_chips)
        if (chip->shown && dirty.intersects(QRect(chip->place, chip->size)))
            paintChip(painter, *chip);
}

void WordChips::paintChip(QPainter &painter, const Chip &chip) const {
    // each part as a widget of its own would paint it: from its own origin, clipped to itself
    painter.save();
    painter.translate(chip.place);
    painter.setClipRect(QRect(QPoint(0, 0), chip.size), Qt::IntersectClip);
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), QSizeF(chip.size));
    const qreal radius = bounds.height() / 2;
    Theme::fillRoundedRect(painter, bounds, radius, Theme::color(Theme::Role::card));
    painter.setFont(wordFont());
    painter.setPen(Theme::color(Theme::Role::ink));
    const QFontMetricsF metrics(wordFont());
    const qreal top = std::round((bounds.height() - metrics.height()) / 2);
    painter.drawStaticText(QPointF(insetX, top), chip.text);
    Theme::strokeInside(painter, bounds, radius, Theme::color(Theme::Role::border));

    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    const int glyphLeft = chip.size.width() - insetX - crossSize;
    const QPoint slot(glyphLeft - (crossSlot - crossSize) / 2, (chip.size.height() - crossSlot) / 2);
    painter.translate(slot);
    painter.setClipRect(QRect(0, 0, crossSlot, crossSlot), Qt::IntersectClip);
    QColor colour = Theme::color(Theme::Role::soft);
    if (m_down == chip.serial)
        colour.setAlphaF(colour.alphaF() * 0.5f);
    SymbolIcon::paint(painter, u"xmark"_s, QRectF(0, 0, crossSlot, crossSlot), colour, crossSize);
    painter.restore();
}

void WordChips::setDown(std::optional<quint64> serial) {
    if (serial == m_down)
        return;
    for (const std::optional<quint64> &changed : {m_down, serial}) {
        const int index = changed ? indexOfSerial(*changed) : -1;
        if (index >= 0)
            update(crossRect(index));
    }
    m_down = serial;
}

void WordChips::moveFocus(std::optional<quint64> serial) {
    m_focus = serial;
    const std::optional<int> focused = focusedCross();
    // a page scrolls to the focused control: here that is the cross, not the whole area
    if (focused) {
        for (QWidget *above = parentWidget(); above; above = above->parentWidget()) {
            auto *scroll = qobject_cast<QScrollArea *>(above);
            if (!scroll || !scroll->widget() || !scroll->widget()->isAncestorOf(this))
                continue;
            const QRect cross = crossRect(*focused);
            const QPoint centre = mapTo(scroll->widget(), cross.center());
            scroll->ensureVisible(centre.x(), centre.y(), cross.width(), cross.height());
            break;
        }
    }
    if (focused && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(int(shownIndexes().indexOf(*focused)));
        QAccessible::updateAccessibility(&event);
    }
}

bool WordChips::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = crossAt(help->pos());
        if (index < 0) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), toolTipAt(help->pos()), this, crossRect(index));
        }
        return true;
    }
    return QWidget::event(event);
}

void WordChips::mousePressEvent(QMouseEvent *event) {
    const int index = event->button() == Qt::LeftButton ? crossAt(event->position().toPoint()) : -1;
    if (index < 0) {
        event->ignore();
        return;
    }
    m_downByKey = false;
    m_held = serial(index);
    setDown(m_held);
}

void WordChips::mouseMoveEvent(QMouseEvent *event) {
    const QPoint point = event->position().toPoint();
    if (crossAt(point) >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // a held cross shows pressed only while the pointer is over it, as a button does
    if (m_held && !m_downByKey && (event->buttons() & Qt::LeftButton)) {
        const int held = indexOfSerial(*m_held);
        setDown(held >= 0 && crossRect(held).contains(point) ? m_held : std::nullopt);
    }
    QWidget::mouseMoveEvent(event);
}

void WordChips::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !m_held || m_downByKey) {
        event->ignore();
        return;
    }
    const int index = indexOfSerial(*m_held);
    m_held.reset();
    setDown(std::nullopt);
    if (index >= 0 && crossRect(index).contains(event->position().toPoint()))
        press(index);
}

void WordChips::keyPressEvent(QKeyEvent *event) {
    const std::optional<int> focused = focusedCross();
    if (focused && event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_downByKey = true;
        m_held = serial(*focused);
        setDown(m_held);
        return;
    }
    QWidget::keyPressEvent(event);
}

void WordChips::keyReleaseEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_held && m_downByKey) {
        const int index = indexOfSerial(*m_held);
        m_held.reset();
        setDown(std::nullopt);
        m_downByKey = false;
        if (index >= 0)
            press(index);
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void WordChips::focusInEvent(QFocusEvent *event) {
    const QList<int> shown = shownIndexes();
    if (!shown.isEmpty()) {
        const bool kept = m_focus && shown.contains(indexOfSerial(*m_focus));
        if (event->reason() == Qt::BacktabFocusReason)
            moveFocus(serial(shown.last()));
        else if (event->reason() == Qt::TabFocusReason || !kept)
            moveFocus(serial(shown.first()));
        else
            moveFocus(m_focus);
    }
    QWidget::focusInEvent(event);
}

void WordChips::focusOutEvent(QFocusEvent *event) {
    if (m_downByKey) {
        m_held.reset();
        setDown(std::nullopt);
        m_downByKey = false;
    }
    QWidget::focusOutEvent(event);
}

bool WordChips::focusNextPrevChild(bool next) {
    if (const std::optional<int> focused = focusedCross()) {
        const QList<int> shown = shownIndexes();
        const qsizetype at = shown.indexOf(*focused) + (next ? 1 : -1);
        if (at >= 0 && at < shown.size()) {
            moveFocus(serial(shown.at(at)));
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}
