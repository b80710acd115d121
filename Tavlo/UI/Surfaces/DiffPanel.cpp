#include "Tavlo/UI/Surfaces/DiffPanel.h"

#include "Platform/Desktop.h"

#include <QVBoxLayout>

namespace {

// The window may be closed from one of its own buttons: it goes away once that click is handled.
void deleteLaterPanel(KeyPanel *panel) {
    if (panel)
        panel->deleteLater();
}

bool isPress(const PointerEvent &event) {
    return event.kind == PointerEvent::Kind::leftDown || event.kind == PointerEvent::Kind::rightDown;
}

} // namespace

DiffPanel::DiffPanel(Desktop &desktop, std::optional<ScreenSpace> space)
    : m_desktop(desktop), m_space(space), m_panel(nullptr, deleteLaterPanel) {}

DiffPanel::~DiffPanel() { close(); }

QString DiffPanel::title(const AppStore::Change &change) {
    return ChangesLayout::title(WordDiff::changeCount(WordDiff::diff(change.original, change.result)));
}

bool DiffPanel::isVisible() const {
    if (m_panel && m_panel->isOnScreen())
        return true;
    return notch && notch->isShowingChanges();
}

void DiffPanel::close() {
    if (notch)
        notch->closeChanges();
    m_clickMonitor.reset();
    if (m_panel) {
        // Hand the focus back before returning: an undo posts its keys right after closing.
        m_panel->returnFocus();
        m_panel->orderOut();
        m_card = nullptr;
        m_panel.reset();
    }
}

void DiffPanel::show(const AppStore::Change &change) {
    close();
    const QPointer<DiffPanel> self(this);
    const bool undoable = canUndo(change);
    const auto configureAction = [self, id = change.transformID] {
        if (!self)
            return;
        self->close();
        self->configure(id);
    };
    const auto undoAction = [self, change] {
        if (self)
            self->undo(change);
    };

    if (notch) {
        auto *body = new ChangesBody(m_desktop.pasteboard(), change, undoable, configureAction, undoAction, 440,
                                     QMargins(18, 8, 18, 16));
        if (notch->openChanges(body, ChangesLayout::title(body->changeCount())))
            return;
        delete body;
    }

    m_panel.reset(new KeyPanel(
        m_desktop.overlays(),
        [self] {
            if (self)
                self->close();
        },
        m_space));
    auto *layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_card = new ChangesCard(
        m_desktop.pasteboard(), change, undoable,
        [self] {
            if (self)
                self->close();
        },
        configureAction, undoAction, m_panel.get());
    layout->addWidget(m_card);
    const QSizeF size = m_card->sizeHint();
    Screens &screens = m_desktop.screens();
    const std::optional<QPointF> origin =
        ChangesLayout::placement(size, anchor(), screens.pointerLocation(), screens.list(), screens.mainScreen());
    if (origin)
        m_panel->setFrame(QRectF(*origin, size));
    else
        m_panel->resize(size.toSize());
    m_panel->orderFront();
    m_panel->takeFocus();

    // The handler runs in the middle of the desktop's delivery: close once that has returned.
    m_clickMonitor = screens.monitorPointer([self](const PointerEvent &event) {
        if (!self || !isPress(event) || !self->m_panel || self->m_panel->frame().contains(event.location))
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->close();
            },
            Qt::QueuedConnection);
    });
}
