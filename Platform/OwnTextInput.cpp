#include "Platform/OwnTextInput.h"

#include "Base/Diagnostics.h"
#include "Unicode/Text.h"

#include <algorithm>

namespace {

std::optional<OwnTextFocus::Focus> ownFocus(Desktop &desktop) {
    OwnTextFocus *const own = desktop.ownTextFocus();
    if (!own)
        return std::nullopt;
    return own->focus();
}

// The selection within the text (a control's own answer is trusted only that far).
TextRange clamped(TextRange range, qsizetype size) {
    const std::int64_t start = std::clamp<std::int64_t>(range.location, 0, size);
    const std::int64_t end = std::clamp<std::int64_t>(range.location + range.length, start, size);
    return {start, end - start};
}

// The character (grapheme) that ends at `position`; a short stretch before it is enough.
std::optional<QString> characterBefore(const QString &text, std::int64_t position) {
    if (position <= 0)
        return std::nullopt;
    const std::int64_t from = std::max<std::int64_t>(0, position - 16);
    const QString before = text.mid(from, position - from);
    const QList<qsizetype> bounds = Unicode::graphemeBoundaries(before);
    if (bounds.size() < 2)
        return std::nullopt;
    return before.mid(bounds[bounds.size() - 2]);
}

// An own control as direct edits see it: UTF-16 units, and every answer at once.
class OwnField final : public EditableField {
public:
    explicit OwnField(std::shared_ptr<OwnTextControl> control) : m_control(std::move(control)) {}

    bool canEdit() const override { return true; }
    bool canSelect() const override { return true; }
    std::int64_t length(const QString &text) const override { return text.size(); }

    QCoro::Task<std::optional<std::int64_t>> characterCount() override {
        if (!m_control->exists())
            co_return std::nullopt;
        co_return std::int64_t(m_control->text().size());
    }
    QCoro::Task<std::optional<QString>> text(std::int64_t start, std::int64_t end) override {
        if (!m_control->exists())
            co_return std::nullopt;
        const QString all = m_control->text();
        const TextRange range = clamped({start, end - start}, all.size());
        co_return all.mid(range.location, range.length);
    }
    QCoro::Task<std::optional<TextRange>> selection() override {
        if (!m_control->exists())
            co_return std::nullopt;
        co_return clamped(m_control->selection(), m_control->text().size());
    }
    QCoro::Task<bool> deleteText(std::int64_t start, std::int64_t end) override {
        co_return replace(start, end, QString());
    }
    QCoro::Task<bool> insertText(std::int64_t position, QString text) override {
        co_return replace(position, position, text);
    }
    QCoro::Task<bool> setSelection(std::int64_t start, std::int64_t end) override {
        if (!m_control->exists())
            co_return false;
        m_control->select(clamped({start, end - start}, m_control->text().size()));
        co_return true;
    }

private:
    bool replace(std::int64_t start, std::int64_t end, const QString &text) {
        if (!m_control->exists() || !m_control->isEditable())
            return false;
        m_control->select(clamped({start, end - start}, m_control->text().size()));
        m_control->insert(text);
        return true;
    }

    std::shared_ptr<OwnTextControl> m_control;
};

} // namespace

namespace OwnTextInput {

std::optional<TextInserter::Outcome> insert(Desktop &desktop, const QString &text, std::optional<std::int32_t> appPID,
                                            bool replacingSelection) {
    const std::optional<OwnTextFocus::Focus> focus = ownFocus(desktop);
    if (!focus)
        return std::nullopt;
    const auto refuse = [&](const QString &reason) {
        TextInserter::copy(desktop.pasteboard(), text);
        return TextInserter::Outcome::copied(reason);
    };
    const std::optional<RunningApplication> front = desktop.workspace().frontmostApplication();
    if (front && appPID && front->pid != *appPID) {
        // (the other checks of the same words log theirs in TextInserter)
        Diagnostics::write(QStringLiteral("insertion: \"You switched apps\" with our own window focused, "
                                          "the frontmost application (pid %1) is not the one the text is for (pid %2)")
                               .arg(front->pid)
                               .arg(*appPID));
        return refuse(TextInserter::switchedAppsReason);
    }
    const std::shared_ptr<OwnTextControl> &control = focus->control;
    if (control && control->exists() && control->isSecure())
        return refuse(TextInserter::passwordFieldReason);
    if (!control || !control->exists() || !control->isEditable())
        return refuse(TextInserter::pasteIgnoredReason);

    const QString before = control->text();
    const TextRange selected = clamped(control->selection(), before.size());
    QString typed = control->isSingleLine() ? TextInserter::forTerminal(text) : text;
    if (!replacingSelection)
        typed = TextInserter::joined(typed, characterBefore(before, selected.location));
    control->insert(typed);
    // told only once the control holds it, as given, where the selection was
    const QString expected = before.left(selected.location) + typed + before.mid(selected.location + selected.length);
    if (!control->exists() || control->text() != expected)
        return refuse(TextInserter::pasteIgnoredReason);
    return TextInserter::Outcome::inserted();
}

std::optional<std::optional<SelectionReader::Selection>> selection(Desktop &desktop) {
    const std::optional<OwnTextFocus::Focus> focus = ownFocus(desktop);
    if (!focus)
        return std::nullopt;
    const std::shared_ptr<OwnTextControl> &control = focus->control;
    // a password field's text is never read
    if (!control || !control->exists() || control->isSecure())
        return std::optional<SelectionReader::Selection>();
    const QString all = control->text();
    const TextRange range = clamped(control->selection(), all.size());
    const QString selected = all.mid(range.location, range.length);
    if (Unicode::trimWhiteSpace(selected).isEmpty())
        return std::optional<SelectionReader::Selection>();
    std::optional<std::int32_t> appPID;
    if (const std::optional<RunningApplication> front = desktop.workspace().frontmostApplication())
        appPID = front->pid;
    return std::optional(SelectionReader::Selection{selected, std::nullopt, appPID, SelectionReader::ownWindowMethod});
}

std::shared_ptr<EditableField> focusedField(Desktop &desktop) {
    const std::optional<OwnTextFocus::Focus> focus = ownFocus(desktop);
    if (!focus || !focus->control || !focus->control->exists() || focus->control->isSecure())
        return nullptr;
    return std::make_shared<OwnField>(focus->control);
}

} // namespace OwnTextInput
