#include "Platform/Sim/SimDesktop.h"

#include "Platform/KeyCodes.h"
#include "Platform/SyntheticInput.h"

#include <QWindow>

#include <utility>

// ---------------------------------------------------------------------------------------------
// Objects handed out to the services. Each holds the desktop weakly and goes quiet once it is gone.

class SimDesktop::Tap final : public EventTap {
public:
    Tap(std::weak_ptr<SimDesktop *> desktop, std::uint64_t id) : m_desktop(std::move(desktop)), m_id(id) {}
    ~Tap() override {
        if (auto d = m_desktop.lock())
            (*d)->m_taps.erase(m_id);
    }
    void setEnabled(bool enabled) override {
        if (auto *entry = find())
            entry->enabled = enabled;
    }
    bool isEnabled() const override {
        const auto *entry = const_cast<Tap *>(this)->find();
        return entry && entry->enabled;
    }

private:
    TapEntry *find() {
        auto d = m_desktop.lock();
        if (!d)
            return nullptr;
        auto it = (*d)->m_taps.find(m_id);
        return it == (*d)->m_taps.end() ? nullptr : &it->second;
    }

    std::weak_ptr<SimDesktop *> m_desktop;
    std::uint64_t m_id;
};

class SimDesktop::Observer final : public Monitor {
public:
    explicit Observer(std::function<void()> remove) : m_remove(std::move(remove)) {}
    ~Observer() override { m_remove(); }

private:
    std::function<void()> m_remove;
};

template <typename Callback>
std::unique_ptr<Monitor> SimDesktop::addMonitor(std::map<std::uint64_t, Callback> SimDesktop::*monitors,
                                                Callback handler) {
    const std::uint64_t id = m_nextObserverId++;
    (this->*monitors).emplace(id, std::move(handler));
    return std::make_unique<Observer>([alive = std::weak_ptr(m_alive), monitors, id] {
        if (auto d = alive.lock())
            ((**d).*monitors).erase(id);
    });
}

class SimDesktop::Element final : public AXElement {
public:
    enum class Kind { application, systemWide, field, window };

    Element(std::weak_ptr<SimDesktop *> desktop, Kind kind, std::int32_t pid, std::weak_ptr<SimField> field = {})
        : m_desktop(std::move(desktop)), m_kind(kind), m_pid(pid), m_field(std::move(field)) {}

    std::int32_t pid() const override { return m_pid; }
    // The field it stands for; nothing for any other kind of element.
    std::shared_ptr<SimField> simField() const { return m_kind == Kind::field ? m_field.lock() : nullptr; }
    std::optional<bool> isSame(const AXElement &other) const override {
        const auto *sim = dynamic_cast<const Element *>(&other);
        return sim && sim->m_kind == m_kind && sim->m_pid == m_pid && !sim->m_field.owner_before(m_field) &&
               !m_field.owner_before(sim->m_field);
    }

    QCoro::Task<AXResult> copyAttribute(const QString &name) const override {
        const QString wanted = name;
        co_await answerDelay(wanted);
        co_return read(wanted);
    }
    QCoro::Task<AXResult> copyParameterizedAttribute(const QString &name, const AXValue &parameter) const override {
        const QString wanted = name;
        const AXValue given = parameter;
        co_await answerDelay(wanted);
        co_return readWith(wanted, given);
    }
    QCoro::Task<bool> isAttributeSettable(const QString &name) const override { co_return settable(name); }
    QCoro::Task<AXError> setAttribute(const QString &name, const AXValue &value) override {
        co_return write(name, value);
    }

    AXResult read(const QString &name) const {
        SimApp *app = nullptr;
        if (const AXError error = reach(app); error != AXError::success)
            return {error, {}};
        SimDesktop &d = desktop();
        switch (m_kind) {
        case Kind::systemWide:
            if (name == AXName::focusedUIElement) {
                SimApp *front = d.systemWideFocusApp ? d.systemWideFocusApp : d.frontmost();
                if (front && front->isRunning() && front->responsive && front->focusExposed())
                    if (auto field = front->m_focused.lock())
                        return {AXError::success, fieldElement(front->pid(), field)};
                return {d.systemWideFocusError, {}};
            }
            if (name == AXName::role)
                return {AXError::success, QStringLiteral("AXSystemWide")};
            return {AXError::attributeUnsupported, {}};
        case Kind::application:
            if (name == AXName::focusedUIElement) {
                if (!app->focusExposed())
                    return {app->hiddenFocusError, {}};
                if (auto field = app->m_focused.lock())
                    return {AXError::success, fieldElement(app->pid(), field)};
                return {AXError::noValue, {}};
            }
            if (name == AXName::focusedWindow) {
                if (!app->windowTitle)
                    return {AXError::noValue, {}};
                return {AXError::success, std::make_shared<Element>(m_desktop, Kind::window, app->pid())};
            }
            if (name == AXName::role)
                return {AXError::success, QStringLiteral("AXApplication")};
            if (name == AXName::title)
                return app->localizedName ? AXResult{AXError::success, *app->localizedName}
                                          : AXResult{AXError::noValue, {}};
            if (name == AXName::manualAccessibility)
                return {AXError::success, app->manualAccessibilityOn};
            return {AXError::attributeUnsupported, {}};
        case Kind::window:
            if (name == AXName::title)
                return app->windowTitle ? AXResult{AXError::success, *app->windowTitle}
                                        : AXResult{AXError::noValue, {}};
            if (name == AXName::role)
                return {AXError::success, QStringLiteral("AXWindow")};
            return {AXError::attributeUnsupported, {}};
        case Kind::field:
            return readField(*m_field.lock(), name);
        }
        return {AXError::failure, {}};
    }

    AXResult readWith(const QString &name, const AXValue &parameter) const {
        if (name != AXName::stringForRange)
            return {AXError::attributeUnsupported, {}};
        const auto *range = std::get_if<TextRange>(&parameter);
        if (!range)
            return {AXError::illegalArgument, {}};
        if (m_kind != Kind::field)
            return {AXError::attributeUnsupported, {}};
        // the part of the value, as the value reads
        AXResult value = read(AXName::value);
        const auto *text = std::get_if<QString>(&value.value);
        if (value.error != AXError::success || !text)
            return value.error != AXError::success ? AXResult{value.error, {}}
                                                   : AXResult{AXError::attributeUnsupported, {}};
        const qsizetype start = qsizetype(std::clamp<std::int64_t>(range->location, 0, text->size()));
        const qsizetype length = qsizetype(std::clamp<std::int64_t>(range->length, 0, text->size() - start));
        return {AXError::success, text->mid(start, length)};
    }

    bool settable(const QString &name) const {
        SimApp *app = nullptr;
        if (reach(app) != AXError::success)
            return false;
        if (m_kind == Kind::application)
            return name == AXName::manualAccessibility && app->acceptsManualAccessibility;
        if (m_kind != Kind::field)
            return false;
        const SimField &field = *m_field.lock();
        return field.settable && isEditable(name) && !field.hiddenAttributes.contains(name);
    }

    AXError write(const QString &name, const AXValue &value) {
        SimApp *app = nullptr;
        if (const AXError error = reach(app); error != AXError::success)
            return error;
        if (m_kind == Kind::application) {
            if (name != AXName::manualAccessibility)
                return AXError::attributeUnsupported;
            if (!std::holds_alternative<bool>(value))
                return AXError::illegalArgument;
            ++app->manualAccessibilityAttempts;
            if (!app->acceptsManualAccessibility)
                return AXError::attributeUnsupported;
            app->manualAccessibilityOn = std::get<bool>(value);
            return AXError::success;
        }
        if (m_kind != Kind::field || !settable(name))
            return AXError::attributeUnsupported;
        SimField &field = *m_field.lock();
        if (name == AXName::selectedTextRange) {
            if (!std::holds_alternative<TextRange>(value))
                return AXError::illegalArgument;
            if (field.acceptsWrites) {
                const TextRange r = std::get<TextRange>(value);
                const std::int64_t size = field.value.size();
                const std::int64_t start = std::clamp<std::int64_t>(r.location, 0, size);
                field.selection = {start, std::clamp<std::int64_t>(r.length, 0, size - start)};
            }
            return AXError::success;
        }
        if (!std::holds_alternative<QString>(value))
            return AXError::illegalArgument;
        if (field.acceptsWrites) {
            if (name == AXName::value)
                field.setValue(std::get<QString>(value));
            else
                field.replaceSelection(std::get<QString>(value));
        }
        return AXError::success;
    }

    void setMessagingTimeout(Clock::Duration timeout) override {
        auto d = m_desktop.lock();
        if (!d)
            return;
        if (m_kind == Kind::systemWide)
            (*d)->systemWideMessagingTimeout = timeout;
        else if (m_kind == Kind::application)
            if (SimApp *app = (*d)->app(m_pid))
                app->lastMessagingTimeout = timeout;
    }

private:
    static bool isEditable(const QString &name) {
        return name == AXName::value || name == AXName::selectedText || name == AXName::selectedTextRange;
    }

    AXElementRef fieldElement(std::int32_t pid, const std::shared_ptr<SimField> &field) const {
        return std::make_shared<Element>(m_desktop, Kind::field, pid, field);
    }

    SimDesktop &desktop() const { return **m_desktop.lock(); }

    // Waits as long as the field takes to answer a read of `name` (held by the desktop, so a
    // desktop that goes ends the wait; the read then finds the element gone).
    QCoro::Task<> answerDelay(QString name) const {
        HeldWaits *waits = nullptr;
        Clock::Duration delay{0};
        {
            // nothing of the desktop's is kept across the wait: it may go meanwhile
            const std::shared_ptr<SimField> field = simField();
            const auto d = m_desktop.lock();
            if (!field || !d)
                co_return;
            const auto found = field->answerDelays.find(name);
            if (found == field->answerDelays.end())
                co_return;
            waits = &(*d)->m_waits;
            delay = found->second;
        }
        co_await waits->sleep(delay);
    }

    // Whether a call can get through to the element's application at all.
    AXError reach(SimApp *&app) const {
        auto d = m_desktop.lock();
        if (!d)
            return AXError::invalidElement;
        if (!(*d)->trusted())
            return AXError::apiDisabled;
        if (m_kind == Kind::systemWide)
            return AXError::success;
        app = (*d)->app(m_pid);
        if (!app || !app->isRunning())
            return AXError::invalidElement;
        if (m_kind == Kind::field && !m_field.lock())
            return AXError::invalidElement;
        if (!app->responsive)
            return AXError::cannotComplete;
        return AXError::success;
    }

    static AXResult readField(const SimField &field, const QString &name) {
        if (auto it = field.overrides.find(name); it != field.overrides.end()) {
            if (std::holds_alternative<std::monostate>(it->second))
                return {AXError::noValue, {}};
            return {AXError::success, it->second};
        }
        if (field.unansweredAttributes.contains(name))
            return {AXError::cannotComplete, {}};
        if (field.hiddenAttributes.contains(name))
            return {AXError::attributeUnsupported, {}};
        if (name == AXName::role || name == AXName::roleDescription)
            return {AXError::success, field.role};
        if (name == AXName::subrole)
            return field.subrole ? AXResult{AXError::success, *field.subrole} : AXResult{AXError::noValue, {}};
        if (name == AXName::value)
            return {AXError::success, field.value};
        if (name == AXName::selectedText)
            return {AXError::success, field.selectedText()};
        if (name == AXName::selectedTextRange)
            return {AXError::success, field.selection};
        if (name == AXName::numberOfCharacters) {
            // the length of the value as it reads
            const AXResult value = readField(field, AXName::value);
            if (const auto *text = std::get_if<QString>(&value.value); text && value.error == AXError::success)
                return {AXError::success, std::int64_t(text->size())};
            return {value.error == AXError::success ? AXError::attributeUnsupported : value.error, {}};
        }
        return {AXError::attributeUnsupported, {}};
    }

    std::weak_ptr<SimDesktop *> m_desktop;
    Kind m_kind;
    std::int32_t m_pid;
    std::weak_ptr<SimField> m_field;
};

// A simulated field's direct edits: offsets in UTF-16 units, answers at once. A write to a field
// that doesn't apply writes answers true and changes nothing, as some applications do.
class SimDesktop::EditableSimField final : public EditableField {
public:
    EditableSimField(std::weak_ptr<SimDesktop *> desktop, std::int32_t pid, std::weak_ptr<SimField> field)
        : m_desktop(std::move(desktop)), m_pid(pid), m_field(std::move(field)) {}

    bool canEdit() const override {
        const std::shared_ptr<SimField> field = m_field.lock();
        return field && field->offersEditableText;
    }
    bool canSelect() const override {
        const std::shared_ptr<SimField> field = m_field.lock();
        return field && field->offersText;
    }
    std::int64_t length(const QString &text) const override { return text.size(); }

    QCoro::Task<std::optional<std::int64_t>> characterCount() override {
        const std::shared_ptr<SimField> field = reach();
        if (!field)
            co_return std::nullopt;
        co_return std::int64_t(field->value.size());
    }
    QCoro::Task<std::optional<QString>> text(std::int64_t start, std::int64_t end) override {
        const std::shared_ptr<SimField> field = reach();
        if (!field || start < 0 || end < start || end > field->value.size())
            co_return std::nullopt;
        co_return field->value.mid(start, end - start);
    }
    QCoro::Task<std::optional<TextRange>> selection() override {
        const std::shared_ptr<SimField> field = reach();
        if (!field)
            co_return std::nullopt;
        co_return field->selection;
    }
    QCoro::Task<bool> deleteText(std::int64_t start, std::int64_t end) override {
        const std::shared_ptr<SimField> field = reach();
        if (!field || !field->offersEditableText || start < 0 || end < start || end > field->value.size())
            co_return false;
        if (field->acceptsWrites && end > start) {
            field->edit({start, end - start}, QString());
            ++field->directEdits;
        }
        co_return true;
    }
    QCoro::Task<bool> insertText(std::int64_t position, QString text) override {
        const std::shared_ptr<SimField> field = reach();
        if (!field || !field->offersEditableText || position < 0 || position > field->value.size())
            co_return false;
        if (field->acceptsWrites && !text.isEmpty()) {
            field->edit({position, 0}, text);
            ++field->directEdits;
        }
        co_return true;
    }
    QCoro::Task<bool> setSelection(std::int64_t start, std::int64_t end) override {
        const std::shared_ptr<SimField> field = reach();
        if (!field || !field->offersText || start < 0 || end < start || end > field->value.size())
            co_return false;
        if (field->acceptsWrites)
            field->selection = {start, end - start};
        co_return true;
    }

private:
    // The field, when a call gets through to its application.
    std::shared_ptr<SimField> reach() const {
        const std::shared_ptr<SimDesktop *> d = m_desktop.lock();
        if (!d || !(*d)->trusted())
            return nullptr;
        SimApp *app = (*d)->app(m_pid);
        if (!app || !app->isRunning() || !app->responsive)
            return nullptr;
        return m_field.lock();
    }

    std::weak_ptr<SimDesktop *> m_desktop;
    std::int32_t m_pid;
    std::weak_ptr<SimField> m_field;
};

// ---------------------------------------------------------------------------------------------

SimDesktop::SimDesktop(Clock &clock)
    : m_clock(clock), m_alive(std::make_shared<SimDesktop *>(this)), m_primary([this]() -> std::optional<std::int32_t> {
          if (const SimApp *app = frontmost())
              return app->pid();
          return std::nullopt;
      }) {
    m_screens = {plainScreen()};
    setOwnTextFocus(&m_ownText);
    m_pointer = m_screens.front().frame.center();
}

SimDesktop::~SimDesktop() {
    for (const Clock::TimerId id : m_reactions)
        m_clock.cancel(id);
    m_alive.reset();
}

// --- InputEvents -----------------------------------------------------------------------------

std::unique_ptr<EventTap> SimDesktop::createListenTap(InputEventMask mask, InputEvents::Handler handler) {
    if (!m_listenEventAccess)
        return nullptr;
    const std::uint64_t id = m_nextObserverId++;
    m_taps.emplace(id, TapEntry{mask, std::move(handler), false});
    return std::make_unique<Tap>(m_alive, id);
}

ChordTarget SimDesktop::frontmostChordTarget() const {
    const SimApp *target = frontmost();
    if (!target || !target->terminal)
        return ChordTarget::application;
    return target->pastesPrimarySelection ? ChordTarget::selectionTerminal : ChordTarget::terminal;
}

bool SimDesktop::postEditChord(EditAction action) {
    if (refusedEditChords.contains(action))
        return false;
    if (const SimApp *target = frontmost(); target && target->terminal && action != EditAction::paste)
        return false;
    std::uint16_t keyCode = KeyCodes::v;
    switch (action) {
    case EditAction::copy:
        keyCode = KeyCodes::c;
        break;
    case EditAction::paste:
        keyCode = KeyCodes::v;
        break;
    case EditAction::undo:
        keyCode = KeyCodes::z;
        break;
    }
    for (const bool down : {true, false})
        postKeyEvent({keyCode, down, ModifierFlag::command, SyntheticInput::tag});
    return true;
}

QCoro::Task<bool> SimDesktop::focusIsInFrontmost() { co_return !keyboardFocusAway; }

bool SimDesktop::postKeyEvent(const KeyEventPost &event) {
    if (!KeyCodes::byKeyCode(event.keyCode))
        return false;
    m_posted.append(event);
    const ModifierFlags flags = event.flags | (heldModifiersJoinPostedKeys ? m_held : 0);
    deliverKey(
        InputEvent{event.down ? InputEventType::keyDown : InputEventType::keyUp, event.keyCode, flags, event.userData},
        true);
    return true;
}

int SimDesktop::enabledTapCount() const {
    int count = 0;
    for (const auto &[id, entry] : m_taps)
        count += entry.enabled ? 1 : 0;
    return count;
}

void SimDesktop::deliverToTaps(const InputEvent &event) {
    // Handlers may add or remove taps, so walk a copy of the ids and skip those gone meanwhile.
    std::vector<std::uint64_t> ids;
    for (const auto &[id, entry] : m_taps)
        ids.push_back(id);
    for (const std::uint64_t id : ids) {
        const auto it = m_taps.find(id);
        if (it == m_taps.end() || !it->second.enabled || !(it->second.mask & eventMaskOf(event.type)))
            continue;
        const auto handler = it->second.handler; // the tap may be destroyed inside its handler
        handler(event);
    }
}

void SimDesktop::disableTaps(InputEventType reason) {
    std::vector<std::uint64_t> ids;
    for (auto &[id, entry] : m_taps) {
        if (entry.enabled) {
            entry.enabled = false;
            ids.push_back(id);
        }
    }
    const InputEvent notice{reason, 0, m_held, 0};
    for (const std::uint64_t id : ids) {
        const auto it = m_taps.find(id);
        if (it == m_taps.end())
            continue;
        const auto handler = it->second.handler;
        handler(notice);
    }
}

void SimDesktop::deliverKey(const InputEvent &event, bool toApplications) {
    // Secure input hides keys from every listener; the application that has the focus still gets them.
    const bool hidden = m_secureInput;
    if (!hidden)
        deliverToTaps(event);
    if (!toApplications || event.type != InputEventType::keyDown)
        return;
    if (!hidden) {
        const std::uint32_t mask = KeyCodes::hotKeyModifiersFromFlags(event.flags);
        for (const auto &[ref, registration] : m_hotKeys) {
            if (registration.keyCode == event.keyCode && registration.modifiers == mask) {
                const HotKeyID id = registration.id;
                if (m_hotKeyHandler) {
                    const auto handler = m_hotKeyHandler;
                    handler(id);
                }
                return; // a registered hot key takes the key
            }
        }
    }
    SimApp *app = frontmost();
    if (!app || keyboardFocusAway || KeyCodes::hotKeyModifiersFromFlags(event.flags) != HotKeyModifier::command)
        return;
    const auto keyCode = static_cast<std::uint16_t>(event.keyCode);
    if (keyCode != KeyCodes::c && keyCode != KeyCodes::v && keyCode != KeyCodes::z)
        return;
    auto idBox = std::make_shared<Clock::TimerId>(0);
    *idBox = m_clock.schedule(app->latency, [this, app, keyCode, idBox] {
        m_reactions.erase(*idBox);
        react(*app, keyCode);
    });
    m_reactions.insert(*idBox);
}

void SimDesktop::react(SimApp &app, std::uint16_t keyCode) {
    if (!app.isRunning())
        return;
    SimField *field = app.focusedField();
    switch (keyCode) {
    case KeyCodes::c:
        ++app.copies;
        if (app.copyReaction == SimApp::CopyReaction::items)
            write(app.copiedItems);
        else if (app.copyReaction == SimApp::CopyReaction::selectedText && field && !field->selectedText().isEmpty())
            write({PasteboardItem::text(field->selectedText())});
        break;
    case KeyCodes::v:
        if (app.reactsToPaste && (field || app.terminal)) {
            std::optional<QString> text;
            if (app.terminal && app.pastesPrimarySelection) {
                text = m_primary.fetch();
            } else {
                ++m_fetches; // the application asks for the contents
                text = this->text();
            }
            if (text) {
                if (field)
                    field->replaceSelection(*text);
                app.pastedTexts.append(*text);
                if (field && app.afterPaste)
                    app.afterPaste(*field);
            }
        }
        break;
    case KeyCodes::z:
        if (app.reactsToUndo && field) {
            ++app.undos;
            field->undo();
            if (app.undoStep > Clock::Duration::zero()) {
                const std::weak_ptr<SimField> later = app.fieldRef(field);
                const QString undone = std::exchange(field->value, QString());
                const TextRange selection = std::exchange(field->selection, TextRange{0, 0});
                auto idBox = std::make_shared<Clock::TimerId>(0);
                *idBox = m_clock.schedule(app.undoStep, [this, later, undone, selection, idBox] {
                    m_reactions.erase(*idBox);
                    if (const std::shared_ptr<SimField> shown = later.lock()) {
                        shown->value = undone;
                        shown->selection = selection;
                    }
                });
                m_reactions.insert(*idBox);
            }
        }
        break;
    default:
        break;
    }
}

void SimDesktop::pressKey(std::uint16_t keyCode) {
    keyDown(keyCode);
    keyUp(keyCode);
}

void SimDesktop::keyDown(std::uint16_t keyCode) { deliverKey({InputEventType::keyDown, keyCode, m_held, 0}, true); }

void SimDesktop::keyUp(std::uint16_t keyCode) { deliverKey({InputEventType::keyUp, keyCode, m_held, 0}, true); }

void SimDesktop::pressModifier(std::uint16_t keyCode) {
    setModifierFlags(m_held | KeyCodes::modifierFlag(keyCode), keyCode);
}

void SimDesktop::releaseModifier(std::uint16_t keyCode) {
    setModifierFlags(m_held & ~KeyCodes::modifierFlag(keyCode), keyCode);
}

void SimDesktop::setModifierFlags(ModifierFlags flags, std::uint16_t keyCode) {
    m_held = flags;
    deliverKey({InputEventType::flagsChanged, keyCode, flags, 0}, false);
}

void SimDesktop::click(PointerEvent::Kind kind) {
    const auto type =
        kind == PointerEvent::Kind::rightDown ? InputEventType::rightMouseDown : InputEventType::leftMouseDown;
    deliverToTaps({type, 0, m_held, 0});
    notifyPointerMonitors({kind == PointerEvent::Kind::moved ? PointerEvent::Kind::leftDown : kind, m_pointer});
}

void SimDesktop::movePointer(QPointF location) {
    m_pointer = location;
    notifyPointerMonitors({PointerEvent::Kind::moved, location});
}

void SimDesktop::notifyPointerMonitors(const PointerEvent &event) {
    // a handler may add or remove monitors: walk a copy of the ids
    std::vector<std::uint64_t> ids;
    for (const auto &[id, handler] : m_pointerMonitors)
        ids.push_back(id);
    for (const auto id : ids)
        if (const auto it = m_pointerMonitors.find(id); it != m_pointerMonitors.end()) {
            const auto handler = it->second;
            handler(event);
        }
}

// --- HotKeys ---------------------------------------------------------------------------------

bool SimDesktop::installHotKeyHandler(HotKeys::Handler handler) {
    if (refusesHotKeyHandler)
        return false;
    m_hotKeyHandler = std::move(handler);
    ++m_hotKeyHandlerInstalls;
    return true;
}

std::optional<HotKeys::Ref> SimDesktop::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id) {
    if (m_takenHotKeys.contains({keyCode, modifiers}))
        return std::nullopt;
    for (const auto &[ref, registration] : m_hotKeys)
        if (registration.keyCode == keyCode && registration.modifiers == modifiers)
            return std::nullopt;
    const Ref ref = m_nextHotKeyRef++;
    m_hotKeys.emplace(ref, HotKeyRegistration{keyCode, modifiers, id});
    return ref;
}

void SimDesktop::unregisterHotKey(Ref ref) { m_hotKeys.erase(ref); }

void SimDesktop::takeHotKey(std::uint32_t keyCode, std::uint32_t modifiers) {
    m_takenHotKeys.insert({keyCode, modifiers});
}

QList<SimDesktop::HotKeyRegistration> SimDesktop::registeredHotKeys() const {
    QList<HotKeyRegistration> out;
    for (const auto &[ref, registration] : m_hotKeys)
        out.append(registration);
    return out;
}

// --- Pasteboard ------------------------------------------------------------------------------

QList<PasteboardItem> SimDesktop::items() const {
    if (unreadableTypes.isEmpty())
        return m_items;
    QList<PasteboardItem> readable;
    for (const PasteboardItem &item : m_items) {
        PasteboardItem copy;
        for (const auto &[type, bytes] : item.data)
            if (!unreadableTypes.contains(type))
                copy.data.append({type, bytes});
        readable.append(copy);
    }
    return readable;
}

std::int64_t SimDesktop::write(const QList<PasteboardItem> &items, Transient transient) {
    m_fetches = 0;
    if (copyOvertakingNextWrite) {
        m_items = *std::exchange(copyOvertakingNextWrite, std::nullopt);
        m_overtakenWrite = ++m_changeCount;
        return m_overtakenWrite;
    }
    m_items = items;
    if (transient == Transient::yes)
        for (PasteboardItem &item : m_items)
            item.set(transientType, QByteArray());
    return ++m_changeCount;
}

QCoro::Task<bool> SimDesktop::landed(std::int64_t changeCount) {
    co_return changeCount == m_changeCount &&changeCount != m_overtakenWrite;
}

std::int64_t SimPrimarySelection::write(const QList<PasteboardItem> &items, Transient transient) {
    (void)transient;
    m_items = items;
    m_owner.reset();
    m_fetches = 0;
    return ++m_changeCount;
}

QCoro::Task<bool> SimPrimarySelection::isHeldByFocusedWindow() {
    const std::optional<std::int32_t> front = m_frontmostPID();
    co_return m_owner &&front &&*m_owner == *front;
}

void SimPrimarySelection::highlight(std::int32_t pid, const QString &text) {
    write({PasteboardItem::text(text)});
    m_owner = pid;
}

std::optional<QString> SimPrimarySelection::fetch() {
    ++m_fetches;
    return text();
}

// --- Accessibility ---------------------------------------------------------------------------

bool SimDesktop::isProcessTrusted(bool prompt) {
    if (prompt && !m_trusted)
        ++m_accessibilityPrompts;
    return m_trusted;
}

QCoro::Task<AccessibilityState> SimDesktop::switchOn() {
    if (!m_trusted)
        ++m_accessibilityPrompts;
    if (m_switchOutcome)
        setAccessibilityState(*m_switchOutcome);
    co_return state();
}

QCoro::Task<std::shared_ptr<EditableField>> SimDesktop::field(AXElementRef element) {
    const auto *sim = dynamic_cast<const Element *>(element.get());
    const std::shared_ptr<SimField> field = sim ? sim->simField() : nullptr;
    SimApp *owner = field ? app(sim->pid()) : nullptr;
    if (!field || !trusted() || !owner || !owner->isRunning() || !owner->responsive ||
        (!field->offersEditableText && !field->offersText))
        co_return std::shared_ptr<EditableField>();
    co_return std::shared_ptr<EditableField>(std::make_shared<EditableSimField>(m_alive, sim->pid(), field));
}

AXElementRef SimDesktop::applicationElement(std::int32_t pid) {
    return std::make_shared<Element>(m_alive, Element::Kind::application, pid);
}

std::shared_ptr<void> SimDesktop::followFocus() {
    // the count outlives the desktop: a lease may be let go of later
    struct Lease {
        std::shared_ptr<int> count;
        explicit Lease(std::shared_ptr<int> of) : count(std::move(of)) { ++*count; }
        ~Lease() { --*count; }
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
    };
    return std::make_shared<Lease>(m_focusFollowers);
}

AXElementRef SimDesktop::systemWideElement() {
    return std::make_shared<Element>(m_alive, Element::Kind::systemWide, 0);
}

// --- Workspace -------------------------------------------------------------------------------

SimApp &SimDesktop::launch(std::optional<QString> bundleID, std::optional<QString> name) {
    m_apps.push_back(std::unique_ptr<SimApp>(new SimApp(m_nextPid++, std::move(bundleID), std::move(name))));
    return *m_apps.back();
}

void SimDesktop::activate(SimApp *app) { m_frontmost = app && app->isRunning() ? app : nullptr; }

void SimDesktop::quit(SimApp &app) {
    app.m_running = false;
    if (m_frontmost == &app)
        m_frontmost = nullptr;
}

SimApp *SimDesktop::frontmost() const { return m_frontmost; }

SimApp *SimDesktop::app(std::int32_t pid) const {
    for (const auto &app : m_apps)
        if (app->pid() == pid)
            return app.get();
    return nullptr;
}

std::optional<RunningApplication> SimDesktop::frontmostApplication() const {
    if (!m_frontmost)
        return std::nullopt;
    return m_frontmost->info();
}

QList<RunningApplication> SimDesktop::runningApplications() const {
    QList<RunningApplication> out;
    for (const auto &app : m_apps)
        if (app->isRunning())
            out.append(app->info());
    return out;
}

bool SimDesktop::openURL(const QUrl &url) {
    m_openedURLs.append(url);
    return opensURLs;
}

bool SimDesktop::openSettings(SettingsPane pane) {
    if (missingSettingsPanes.contains(pane))
        return false;
    m_openedSettings.append(pane);
    return true;
}

void SimDesktop::activateFirmly(std::uint64_t windowId) { m_firmActivations.append({windowId, m_clock.now()}); }

// --- SystemState -----------------------------------------------------------------------------

void SimDesktop::requestMicrophoneAccess(std::function<void(bool granted)> completion) {
    m_microphoneRequests.push_back(std::move(completion));
}

void SimDesktop::answerMicrophoneRequests(bool granted) {
    m_microphone = granted ? MicrophoneAuthorization::authorized : MicrophoneAuthorization::denied;
    auto pending = std::exchange(m_microphoneRequests, {});
    for (auto &completion : pending)
        completion(granted);
}

void SimDesktop::holdSecureInput(std::optional<std::int32_t> pid) {
    m_secureInputOwner = pid;
    m_secureInput = pid.has_value();
}

std::unique_ptr<Monitor> SimDesktop::monitorReducedMotion(std::function<void()> handler) {
    return addMonitor(&SimDesktop::m_reducedMotionMonitors, std::move(handler));
}

void SimDesktop::setPrefersReducedMotion(bool reduce) {
    m_reducedMotion = reduce;
    notify(m_reducedMotionMonitors);
}

// --- Screens ---------------------------------------------------------------------------------

std::optional<Screen> SimDesktop::mainScreen() const {
    if (m_screens.isEmpty())
        return std::nullopt;
    return m_screens.front();
}

std::unique_ptr<Monitor> SimDesktop::monitorPointer(std::function<void(const PointerEvent &event)> handler) {
    return addMonitor(&SimDesktop::m_pointerMonitors, std::move(handler));
}

std::unique_ptr<Monitor> SimDesktop::monitorScreenChanges(std::function<void()> handler) {
    return addMonitor(&SimDesktop::m_screenMonitors, std::move(handler));
}

void SimDesktop::setScreens(QList<Screen> screens) {
    m_screens = std::move(screens);
    notify(m_screenMonitors);
}

void SimDesktop::notify(const std::map<std::uint64_t, std::function<void()>> &monitors) {
    // A handler may drop its own or another monitor: those still there are told.
    std::vector<std::uint64_t> ids;
    for (const auto &[id, handler] : monitors)
        ids.push_back(id);
    for (const auto id : ids)
        if (const auto it = monitors.find(id); it != monitors.end()) {
            const auto handler = it->second;
            handler();
        }
}

Screen SimDesktop::notchedScreen(QPointF origin) {
    constexpr double width = 1512, height = 982, inset = 32, notch = 185;
    constexpr double side = (width - notch) / 2;
    Screen screen;
    screen.frame = QRectF(origin, QSizeF(width, height));
    screen.visibleFrame = QRectF(origin, QSizeF(width, height - inset));
    screen.topSafeAreaInset = inset;
    screen.auxiliaryTopLeftArea = QRectF(origin.x(), origin.y() + height - inset, side, inset);
    screen.auxiliaryTopRightArea = QRectF(origin.x() + side + notch, origin.y() + height - inset, side, inset);
    return screen;
}

Screen SimDesktop::plainScreen(QPointF origin) {
    constexpr double width = 1920, height = 1080, menuBar = 25;
    Screen screen;
    screen.frame = QRectF(origin, QSizeF(width, height));
    screen.visibleFrame = QRectF(origin, QSizeF(width, height - menuBar));
    return screen;
}

// ---- Overlays

void SimDesktop::prepare(QWindow &window) {
    if (!m_preparedOverlays.contains(&window))
        m_preparedOverlays.append(&window);
}

void SimDesktop::setInputRegion(QWindow &window, const QRegion &region) {
    const auto found = m_inputRegions.find(&window);
    if (found != m_inputRegions.end() && found->second == region)
        return;
    m_inputRegions[&window] = region;
    ++m_inputRegionsSent;
}

std::optional<QRegion> SimDesktop::inputRegion(const QWindow &window) const {
    const auto found = m_inputRegions.find(&window);
    if (found == m_inputRegions.end())
        return std::nullopt;
    return found->second;
}

void SimDesktop::moving(QWindow &window, QPoint topLeft) { m_overlayPlaces[&window] = topLeft; }

std::optional<QPoint> SimDesktop::placeOf(const QWindow &window) const {
    const auto found = m_overlayPlaces.find(&window);
    if (!window.isVisible() || found == m_overlayPlaces.end())
        return std::nullopt;
    return found->second;
}

void SimDesktop::takeFocus(QWindow &window) {
    if (m_focusOwner == &window)
        return;
    m_focusBefore = m_focusOwner;
    m_focusOwner = &window;
}

void SimDesktop::returnFocus(QWindow &window) {
    // Only the window that holds the focus gives it back: when the user has moved on, their
    // choice stands.
    if (m_focusOwner != &window)
        return;
    m_focusOwner = m_focusBefore;
    m_focusBefore = nullptr;
}

std::optional<QString> SimDesktop::keyCharacter(std::uint16_t keyCode) const {
    const std::optional<KeyCodes::Key> key = KeyCodes::byKeyCode(keyCode);
    // the printable ASCII keysyms are their characters
    if (!key || key->keysym < 0x20 || key->keysym >= 0x7f)
        return std::nullopt;
    return QString(QChar(char16_t(key->keysym)));
}
