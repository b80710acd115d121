#include "Platform/tests/DesktopContract.h"

#include "DesktopPrinters.h"

#include "Platform/Sim/SimDesktop.h"
#include "Testing/ManualClock.h"

namespace {

// The contract's other side on the simulated desktop: one editor application, the user at the
// keyboard, and virtual time.
class SimDesktopHarness final : public DesktopHarness {
public:
    Desktop &desktop() override { return m_desktop; }
    Clock &clock() override { return m_clock; }

    std::int32_t focusField(const QString &text, TextRange selection) override {
        SimField field = SimField::withText(text);
        field.selection = selection;
        m_field = &m_editor.focusField(std::move(field));
        m_desktop.activate(&m_editor);
        return m_editor.pid();
    }
    std::optional<QString> fieldText() override { return m_field ? std::optional(m_field->value) : std::nullopt; }

    void holdKey(std::uint16_t keyCode) override {
        if (KeyCodes::modifierFlag(keyCode))
            m_desktop.pressModifier(keyCode);
        else
            m_desktop.keyDown(keyCode);
    }
    void releaseKey(std::uint16_t keyCode) override {
        if (KeyCodes::modifierFlag(keyCode))
            m_desktop.releaseModifier(keyCode);
        else
            m_desktop.keyUp(keyCode);
    }
    QList<std::uint16_t> userChord(EditAction action) override {
        switch (action) {
        case EditAction::copy:
            return {KeyCodes::command, KeyCodes::c};
        case EditAction::paste:
            return {KeyCodes::command, KeyCodes::v};
        case EditAction::undo:
            return {KeyCodes::command, KeyCodes::z};
        }
        return {};
    }

    std::optional<QString> clipboardText() override { return m_desktop.text(); }
    void copyElsewhere(const QString &text) override { m_desktop.write({PasteboardItem::text(text)}); }

    bool runUntil(const std::function<bool()> &done, Clock::Duration limit) override {
        const Clock::Duration end = m_clock.now() + limit;
        while (!done()) {
            if (m_clock.now() >= end)
                return false;
            m_clock.advance(step);
        }
        return true;
    }

private:
    static constexpr Clock::Duration step = Clock::milliseconds(10);

    ManualClock m_clock;
    SimDesktop m_desktop{m_clock};
    SimApp &m_editor = m_desktop.launch(QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
    SimField *m_field = nullptr;
};

} // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Sim, DesktopContract, ::testing::Types<SimDesktopHarness>);
