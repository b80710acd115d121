#pragma once

#include "TransformKit/Transform.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppStore;
class InkButton;
class PlaceholderTextEdit;
class QLineEdit;
class QVBoxLayout;
class ShortcutRecorder;
class Switch;
class SymbolLabel;
class TextField;
struct UiContext;

// The column of the transform editor's right pane: the name (custom transforms), the shortcut,
// the polish rules (Polish), the instructions or prompt, and samples of the user's own writing,
// typed or uploaded. Every control hands a changed copy of the draft to `setDraft`; showDraft()
// brings the controls in line with a draft changed elsewhere, in place: no field is rebuilt.
class TransformSections final : public QWidget {
    Q_OBJECT

public:
    using SetDraft = std::function<void(Transform)>;

    TransformSections(AppStore &store, const Transform &draft, SetDraft setDraft, const UiContext &context,
                      QWidget *parent = nullptr);

    void showDraft(const Transform &draft);
    const Transform &draft() const { return m_draft; }

    // Why `candidate` can't be the shortcut of the transform `draftID`; none when it can.
    static std::optional<QString> refusal(const AppStore &store, const Shortcut &candidate, const QString &draftID);
    // Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z, Ctrl+A, Ctrl+Shift+Z, Ctrl+Shift+C, Ctrl+Shift+V: grabbing one
    // would take copy and paste from every application, and our own posted chords would come
    // back to us.
    static bool isEditChord(const Shortcut &shortcut);

    // The section titles, top to bottom.
    QStringList sectionTitles() const;

    // ---- the controls, for tests and the editor ----
    TextField *nameField() const { return m_name; }
    ShortcutRecorder *recorder() const { return m_recorder; }
    // In the order of Polish::Rule; empty unless the draft is a Polish transform.
    const QList<Switch *> &ruleSwitches() const { return m_rules; }
    PlaceholderTextEdit *instructionsBox() const { return m_instructions; }
    PlaceholderTextEdit *newExampleBox() const { return m_newExample; }
    InkButton *addButton() const { return m_add; }
    QWidget *uploadButton() const { return m_upload; }
    // The rows of the samples, by position.
    QList<QWidget *> exampleRows() const;
    // The remove button of the sample at `position`.
    QWidget *removeButton(qsizetype position) const;

    // The file types an upload offers.
    static QStringList uploadFilters();

    static constexpr int sectionSpacing = 22;
    static constexpr int headerSpacing = 8;

private:
    class ExampleRow;

    QWidget *section(const QString &title, const QString &symbol, QWidget *content, const QString &toolTip = {});
    QWidget *rulesCard();
    QWidget *examplesSection();

    void change(const std::function<void(Transform &)> &edit);
    void addExample();
    void upload();
    void refreshExamples();
    void refreshAdd();
    void applyColours();

    AppStore &m_store;
    const UiContext &m_context;
    SetDraft m_setDraft;
    Transform m_draft;
    QStringList m_titles;

    TextField *m_name = nullptr;
    ShortcutRecorder *m_recorder = nullptr;
    QList<Switch *> m_rules;
    PlaceholderTextEdit *m_instructions = nullptr;
    PlaceholderTextEdit *m_newExample = nullptr;
    QVBoxLayout *m_examples = nullptr;
    QList<ExampleRow *> m_exampleRows;
    InkButton *m_add = nullptr;
    QWidget *m_upload = nullptr;
    QList<SymbolLabel *> m_softLabels;
    QList<SymbolLabel *> m_inkSymbols;
};
