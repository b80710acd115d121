#include "Platform/Sim/SimOwnText.h"

#include <algorithm>

namespace {

class Control final : public OwnTextControl {
public:
    Control(std::weak_ptr<SimField> field, SimOwnText &owner) : m_field(std::move(field)), m_owner(owner) {}

    bool exists() const override { return !m_field.expired(); }
    bool isSecure() const override {
        const std::shared_ptr<SimField> field = m_field.lock();
        return field && (field->role == AXName::secureTextField || field->subrole == AXName::secureTextField);
    }
    bool isEditable() const override {
        const std::shared_ptr<SimField> field = m_field.lock();
        return field && field->settable;
    }
    bool isSingleLine() const override {
        const std::shared_ptr<SimField> field = m_field.lock();
        return field && field->role == AXName::textField;
    }
    QString text() const override {
        const std::shared_ptr<SimField> field = m_field.lock();
        return field ? field->value : QString();
    }
    TextRange selection() const override {
        const std::shared_ptr<SimField> field = m_field.lock();
        return field ? field->selection : TextRange{};
    }
    void insert(const QString &text) override {
        const std::shared_ptr<SimField> field = m_field.lock();
        if (!field || !field->settable)
            return;
        ++m_owner.inserts;
        if (field->acceptsWrites)
            field->replaceSelection(text);
    }
    void select(TextRange range) override {
        const std::shared_ptr<SimField> field = m_field.lock();
        if (!field)
            return;
        const std::int64_t size = field->value.size();
        const std::int64_t start = std::clamp<std::int64_t>(range.location, 0, size);
        field->selection = {start, std::clamp<std::int64_t>(range.length, 0, size - start)};
    }

private:
    std::weak_ptr<SimField> m_field;
    SimOwnText &m_owner;
};

} // namespace

SimField &SimOwnText::focusControl(SimField field) {
    focused = true;
    control = std::make_shared<SimField>(std::move(field));
    return *control;
}

std::optional<OwnTextFocus::Focus> SimOwnText::focus() {
    if (!focused)
        return std::nullopt;
    Focus focus;
    if (control)
        focus.control = std::make_shared<Control>(control, *this);
    return focus;
}
