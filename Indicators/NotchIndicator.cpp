#include "Indicators/NotchIndicator.h"

#include "Fonts/UIFont.h"
#include "Indicators/NotchMotion.h"
#include "Indicators/NotchView.h"
#include "Indicators/OverlayPanel.h"

#include <QEvent>
#include <QMouseEvent>

#include <algorithm>

namespace {

constexpr Clock::Duration pointerPeriod = Clock::milliseconds(50);
// How far the pointer may stray from the live part before an open menu or card folds.
constexpr double peekSlack = 14;
constexpr double cardSlack = 36;

QSizeF notchOf(const Screen &screen) {
    const double width =
        screen.auxiliaryTopLeftArea && screen.auxiliaryTopRightArea
            ? screen.frame.width() - screen.auxiliaryTopLeftArea->width() - screen.auxiliaryTopRightArea->width()
            : NotchScene::initialNotch.width();
    return {width, screen.topSafeAreaInset};
}

bool isMenuOrCard(NotchMode::Kind kind) {
    return kind == NotchMode::Kind::changes || kind == NotchMode::Kind::quickSettings || kind == NotchMode::Kind::peek;
}

} // namespace

NotchIndicator::NotchIndicator(Desktop &desktop, Clock &clock, FrameTicker &ticker, std::optional<ScreenSpace> space,
                               const TextMeasurer &measurer)
    : scene(measurer), m_desktop(desktop), m_clock(clock), m_ticker(ticker), m_space(space) {
    QPointer<NotchIndicator> self(this);
    scene.onSettled = [self](const NotchMode &mode) {
        if (self)
            self->settled(mode);
    };
    scene.closeChanges = [self] {
        if (self)
            self->closeCard();
    };
    scene.listen = [self] {
        if (!self)
            return;
        self->endCard();
        self->onListen();
    };
    scene.openSettings = [self] {
        if (!self)
            return;
        self->fold();
        self->onOpenSettings();
    };
    scene.toggleQuickSettings = [self] {
        if (!self)
            return;
        if (self->scene.mode().kind() == NotchMode::Kind::quickSettings)
            self->closeCard();
        else
            self->openQuickSettings();
    };
    // A display change may take away the screen the panel was placed on.
    m_screenMonitor = m_desktop.screens().monitorScreenChanges([self] {
        if (self)
            self->screensChanged();
    });
}

NotchIndicator::~NotchIndicator() {
    for (const Clock::TimerId id : m_haptics)
        m_clock.cancel(id);
    m_clickMonitor.reset();
    m_moveMonitor.reset();
    m_screenMonitor.reset();
    m_pointerTimer.cancel();
    // the scene outlives the view that reads it
    m_panel.reset();
}

bool NotchIndicator::isClosed() const {
    return !m_panel || !m_panel->isOnScreen() || scene.mode().kind() == NotchMode::Kind::folded;
}

bool NotchIndicator::show(Mode mode) {
    switch (mode) {
    case Mode::peek:
        return show(NotchMode::peek());
    }
    return false;
}

bool NotchIndicator::show(const NotchMode &mode, std::function<void()> onTap) {
    if (isClosed()) {
        if (mode.isEnding())
            return false;
        const std::optional<Screen> screen = notchedScreen();
        if (!screen)
            return false;
        place(*screen);
    }
    endCard();
    const bool tracked = onTap || isMenuOrCard(mode.kind()) || mode.kind() == NotchMode::Kind::listening;
    m_onTap = std::move(onTap);
    if (mode.kind() != NotchMode::Kind::peek && mode.kind() != NotchMode::Kind::quickSettings)
        scene.setHovered(std::nullopt);
    scene.setMode(mode);
    scene.setRunning(true);
    m_panel->orderFront();
    trackPointer(tracked);
    return true;
}

void NotchIndicator::fold() {
    if (isClosed())
        return;
    endCard();
    m_onTap = {};
    stopTracking();
    scene.setMode(NotchMode::folded());
}

void NotchIndicator::closeCard() {
    if (!m_panel || !m_panel->isOnScreen() || !scene.mode().isCard())
        return;
    const std::optional<QRectF> area = tapArea();
    if (makeQuickSettings && area &&
        area->adjusted(-cardSlack, -cardSlack, cardSlack, cardSlack).contains(m_desktop.screens().pointerLocation()))
        show(NotchMode::peek());
    else
        fold();
}

void NotchIndicator::closeChanges() {
    if (isShowingChanges())
        closeCard();
}

bool NotchIndicator::shake() {
    if (!show(NotchMode::shaking()))
        return false;
    QPointer<NotchIndicator> self(this);
    for (const double peak : NotchMotion::Shake::peaks)
        m_haptics.push_back(m_clock.schedule(Clock::seconds(peak), [self] {
            if (self)
                self->onHaptic();
        }));
    // forget the ids that have fired by now; the ones of this shake are all still pending
    if (m_haptics.size() > NotchMotion::Shake::peaks.size())
        m_haptics.erase(m_haptics.begin(), m_haptics.end() - std::ptrdiff_t(NotchMotion::Shake::peaks.size()));
    return true;
}

bool NotchIndicator::open(QWidget *card, const NotchMode &mode) { return openCard(card, mode, std::nullopt); }

bool NotchIndicator::openChanges(QWidget *card, const QString &title) {
    // Refused before the card is taken, so a refused card goes back to the caller untouched.
    if (isClosed() && !notchedScreen())
        return false;
    return open(card, NotchMode::changes(title));
}

void NotchIndicator::openQuickSettings() {
    if (makeQuickSettings)
        openCard(makeQuickSettings(), NotchMode::quickSettings(), quickSettingsWidth);
}

bool NotchIndicator::openCard(QWidget *card, const NotchMode &mode, std::optional<double> width) {
    if (!card)
        return false;
    if (!mode.isCard()) {
        delete card;
        return false;
    }
    QSizeF size;
    if (width) {
        const int w = int(*width);
        size = QSizeF(*width, card->hasHeightForWidth() ? card->heightForWidth(w) : card->sizeHint().height());
    } else {
        card->adjustSize();
        size = card->sizeHint();
    }
    scene.setCard(card);
    scene.setCardSize(size);
    if (!show(mode))
        return false;
    m_takesKeys = true;
    m_panel->takeFocus();
    QPointer<NotchIndicator> self(this);
    m_clickMonitor = m_desktop.screens().monitorPointer([self](const PointerEvent &event) {
        if (self)
            self->cardPress(event);
    });
    return true;
}

void NotchIndicator::cardPress(const PointerEvent &event) {
    if (event.kind == PointerEvent::Kind::moved)
        return;
    // a press on the card itself belongs to the card
    if (const std::optional<QRectF> area = tapArea(); area && area->contains(event.location))
        return;
    closeCard();
}

bool NotchIndicator::isHolding() const { return m_panel && m_panel->isOnScreen() && isMenuOrCard(scene.mode().kind()); }

bool NotchIndicator::isShowingChanges() const {
    return m_panel && m_panel->isOnScreen() && scene.mode().kind() == NotchMode::Kind::changes;
}

std::optional<QRectF> NotchIndicator::frame() const {
    if (!m_panel || !m_panel->isOnScreen() || scene.mode().kind() == NotchMode::Kind::folded)
        return std::nullopt;
    return openShape();
}

std::optional<QRectF> NotchIndicator::openShape() const {
    if (!m_panel)
        return std::nullopt;
    const QRectF panel = m_panel->frame();
    const double width = scene.notch().width() + 2 * scene.sideWidth();
    const double height = scene.openHeight();
    // desktop space: the top edge is the larger y
    return QRectF(panel.center().x() - width / 2, panel.y() + panel.height() - height, width, height);
}

std::optional<QRectF> NotchIndicator::tapArea() const {
    if (!m_panel)
        return std::nullopt;
    switch (scene.mode().kind()) {
    case NotchMode::Kind::done: {
        const QRectF panel = m_panel->frame();
        const double height = scene.openHeight();
        return QRectF(panel.center().x() + scene.notch().width() / 2, panel.y() + panel.height() - height,
                      scene.sideWidth(), height);
    }
    case NotchMode::Kind::changes:
    case NotchMode::Kind::listening:
    case NotchMode::Kind::peek:
    case NotchMode::Kind::quickSettings:
        return openShape();
    default:
        return std::nullopt;
    }
}

void NotchIndicator::place(const Screen &screen) {
    scene.setNotch(notchOf(screen));
    if (!m_panel)
        makePanel();
    const QRectF &s = screen.frame;
    m_panel->setFrame(QRectF(s.center().x() - panelSize.width() / 2, s.y() + s.height() - panelSize.height(),
                             panelSize.width(), panelSize.height()));
}

void NotchIndicator::makePanel() {
    m_panel = std::make_unique<OverlayPanel>(m_desktop.overlays(), m_space);
    m_panel->setFixedSize(panelSize.toSize());
    m_panel->setIgnoresMouseEvents(true);
    m_view = new NotchView(scene, m_ticker, m_panel.get());
    m_view->setGeometry(QRect(QPoint(0, 0), panelSize.toSize()));
    m_viewObject = m_view;
    m_view->installEventFilter(this);
    QPointer<NotchIndicator> self(this);
    connect(m_panel.get(), &OverlayPanel::escapePressed, this, [self] {
        if (self)
            self->closeCard();
    });
}

void NotchIndicator::trackPointer(bool on) {
    stopTracking();
    if (!on)
        return;
    // the live part takes clicks at once, not only from the first tick
    updateInputRegion();
    QPointer<NotchIndicator> self(this);
    m_pointerTimer.start(m_clock, pointerPeriod, [self] {
        if (self && self->m_panel)
            self->tick();
    });
}

void NotchIndicator::stopTracking() {
    m_pointerTimer.cancel();
    if (m_panel)
        m_panel->setIgnoresMouseEvents(true);
}

void NotchIndicator::tick() {
    const std::optional<QRectF> area = tapArea();
    if (!area)
        return;
    updateInputRegion();
    const NotchMode::Kind kind = scene.mode().kind();
    if ((kind == NotchMode::Kind::peek || kind == NotchMode::Kind::quickSettings) && !staysOpen) {
        const double slack = kind == NotchMode::Kind::peek ? peekSlack : cardSlack;
        if (!area->adjusted(-slack, -slack, slack, slack).contains(m_desktop.screens().pointerLocation()))
            fold();
    }
}

void NotchIndicator::updateInputRegion() {
    const std::optional<QRectF> area = tapArea();
    if (!area) {
        m_panel->setIgnoresMouseEvents(true);
        return;
    }
    const QRectF panel = m_panel->frame();
    // window coordinates: from the panel's top left, y down
    const QRectF local(area->x() - panel.x(), panel.y() + panel.height() - (area->y() + area->height()), area->width(),
                       area->height());
    const QRegion region(local.toAlignedRect());
    if (m_panel->inputRegion() != region || m_panel->ignoresMouseEvents())
        m_panel->setInputRegion(region);
}

void NotchIndicator::endCard() {
    if (!scene.mode().isCard())
        return;
    m_clickMonitor.reset();
    if (m_takesKeys) {
        m_takesKeys = false;
        if (m_panel)
            m_panel->returnFocus();
    }
}

void NotchIndicator::settled(const NotchMode &mode) {
    if (scene.mode() != mode || !mode.isEnding())
        return;
    scene.setRunning(false);
    scene.setMode(NotchMode::folded());
    stopTracking();
    if (m_panel)
        m_panel->orderOut();
}

void NotchIndicator::watchPointer() {
    if (m_watching)
        return;
    m_watching = true;
    placeWatcher();
}

void NotchIndicator::placeWatcher() {
    if (!m_watching)
        return;
    bool anyNotch = false;
    for (const Screen &screen : m_desktop.screens().list())
        anyNotch = anyNotch || screen.topSafeAreaInset > 0;
    if (!anyNotch) {
        m_moveMonitor.reset();
        return;
    }
    if (m_moveMonitor)
        return;
    QPointer<NotchIndicator> self(this);
    m_moveMonitor = m_desktop.screens().monitorPointer([self](const PointerEvent &event) {
        if (self && event.kind == PointerEvent::Kind::moved && self->pointerAtNotch())
            self->pointerArrived();
    });
}

void NotchIndicator::screensChanged() {
    fold();
    placeWatcher();
}

void NotchIndicator::pointerArrived() {
    if (isClosed() && makeQuickSettings && !m_desktop.screens().isMouseButtonDown())
        show(NotchMode::peek());
}

std::optional<Screen> NotchIndicator::notchedScreen() const {
    if (!m_desktop.overlays().isCompositing())
        return std::nullopt;
    const QPointF pointer = m_desktop.screens().pointerLocation();
    for (const Screen &screen : m_desktop.screens().list())
        if (screen.frame.contains(pointer))
            return screen.topSafeAreaInset > 0 ? std::optional(screen) : std::nullopt;
    return std::nullopt;
}

bool NotchIndicator::pointerAtNotch() const {
    const std::optional<Screen> screen = notchedScreen();
    if (!screen)
        return false;
    // The watch covers the housing of the first notched screen only; it moves with the screens.
    const QList<Screen> screens = m_desktop.screens().list();
    const auto watched =
        std::find_if(screens.begin(), screens.end(), [](const Screen &s) { return s.topSafeAreaInset > 0; });
    if (watched == screens.end() || *watched != *screen)
        return false;
    const QSizeF notch = notchOf(*screen);
    const QRectF &s = screen->frame;
    const QRectF area(s.center().x() - notch.width() / 2 - 10, s.y() + s.height() - notch.height() - 6,
                      notch.width() + 20, notch.height() + 6);
    return area.contains(m_desktop.screens().pointerLocation());
}

bool NotchIndicator::passesClicks() const { return !isClosed() && isMenuOrCard(scene.mode().kind()); }

void NotchIndicator::click() {
    if (scene.mode().kind() == NotchMode::Kind::listening) {
        onStopListening();
        return;
    }
    if (m_onTap) {
        const auto tap = m_onTap; // the tap may show another mode
        tap();
    }
}

bool NotchIndicator::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_viewObject)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return !passesClicks();
    case QEvent::MouseButtonRelease:
        if (passesClicks())
            return false;
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            click();
        return true;
    default:
        return false;
    }
}
