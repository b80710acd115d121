#pragma once

#include "Base/Clock.h"
#include "Platform/Desktop.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A text field of a simulated application, as its accessibility interface shows it. Tests set
// the public members directly; the application's paste and undo edit it like a real field.
struct SimField {
    QString role = AXName::textArea;
    std::optional<QString> subrole;
    QString value;
    TextRange selection; // in UTF-16 units; a caret is a selection of length 0

    // Attributes the field doesn't expose: reads answer attributeUnsupported.
    QSet<QString> hiddenAttributes;
    // Attributes whose reads time out (cannotComplete), as a busy application's do.
    QSet<QString> unansweredAttributes;
    // Attributes answered exactly as given instead (a value that isn't text, a missing subrole
    // written as std::monostate ...).
    std::map<QString, AXValue> overrides;
    // Whether the field reports its value, selected text and selection range as settable.
    bool settable = true;
    // Whether it applies accessibility writes. False: a write answers success and changes nothing,
    // as some applications do.
    bool acceptsWrites = true;
    // What its direct edits offer (Platform/TextEditing.h): delete and insert over a range, and
    // setting the selection. A field that offers neither has no editable side at all.
    bool offersEditableText = true;
    bool offersText = true;
    // Direct edits made so far (deletes and inserts that changed the text).
    int directEdits = 0;
    // How long a read of an attribute takes to answer, on the desktop's clock (the field is read
    // when the answer goes out): reads that end later and out of the order they were asked in, as
    // a real application's do. Unlisted attributes answer at once.
    std::map<QString, Clock::Duration> answerDelays;

    // A password field (subrole "AXSecureTextField").
    static SimField password();
    // A field holding `text` with the caret at its end.
    static SimField withText(const QString &text);

    QString selectedText() const;
    // Replaces the selection as typing or pasting does (caret after the text), undoably.
    void replaceSelection(const QString &text);
    // Replaces the whole value, undoably; the selection is kept within the new text.
    void setValue(const QString &text);
    // Replaces the text of `range` (UTF-16 units, clamped to the value) with `text`, undoably;
    // the caret goes after it.
    void edit(TextRange range, const QString &text);
    // Puts back the state before the last edit; false when there is none.
    bool undo();

private:
    std::vector<std::pair<QString, TextRange>> m_undo;
};

// A simulated application: its identity, its accessibility behaviour, its focused field, and how
// it reacts to the copy, paste and undo chords (after `latency`, as a real application handles
// its event queue).
class SimApp {
public:
    enum class FocusExposure {
        always,                   // answers its focused element
        afterManualAccessibility, // builds its accessibility tree only once asked to
        never,
    };
    enum class CopyReaction {
        selectedText, // copies the selected text as plain text (an empty selection copies nothing)
        items,        // copies `copiedItems` instead (an image, files ...)
        ignore,       // does nothing
    };

    std::int32_t pid() const { return m_pid; }
    RunningApplication info() const { return {m_pid, bundleID, localizedName, regular}; }
    bool isRunning() const { return m_running; }

    std::optional<QString> bundleID;
    std::optional<QString> localizedName;
    // Has ordinary windows (not a panel or a background helper).
    bool regular = true;

    FocusExposure exposure = FocusExposure::always;
    // What a focus read answers while the focus isn't exposed.
    AXError hiddenFocusError = AXError::noValue;
    // Whether turning on manual accessibility is accepted.
    bool acceptsManualAccessibility = true;
    // An application that doesn't answer accessibility calls (they fail with cannotComplete).
    bool responsive = true;
    // The title of its focused window; nothing: no window.
    std::optional<QString> windowTitle;

    Clock::Duration latency = Clock::milliseconds(30);
    CopyReaction copyReaction = CopyReaction::selectedText;
    QList<PasteboardItem> copiedItems;
    bool reactsToPaste = true;
    // What the user does in the field the moment a paste shows there, before anyone else can
    // look (someone who types on at once); nothing by default.
    std::function<void(SimField &)> afterPaste;
    bool reactsToUndo = true;
    // An application that updates its accessible text in steps (Chromium): after its undo the
    // field reads empty for this long before it shows the undone text. Zero: at once.
    Clock::Duration undoStep = Clock::Duration::zero();
    // A terminal: Ctrl+C and Ctrl+Z there interrupt or stop the program it runs, so the desktop
    // posts no copy or undo chord to it (postEditChord answers false).
    bool terminal = false;
    // The xterm family (with `terminal`): a paste takes the primary selection instead of the
    // clipboard. A terminal's paste needs no focused field (it goes to the program it runs).
    bool pastesPrimarySelection = false;

    // Adds a field (not focused).
    SimField &addField(SimField field = {});
    // Adds a field and focuses it.
    SimField &focusField(SimField field = {});
    void focus(SimField *field);
    SimField *focusedField() const;

    // Observation for tests.
    int manualAccessibilityAttempts = 0;
    bool manualAccessibilityOn = false;
    QStringList pastedTexts;                             // what each paste inserted
    int copies = 0;                                      // copy chords handled
    int undos = 0;                                       // undo chords handled
    std::optional<Clock::Duration> lastMessagingTimeout; // set on its application element

    std::shared_ptr<SimField> fieldRef(const SimField *field) const;

private:
    friend class SimDesktop;
    SimApp(std::int32_t pid, std::optional<QString> id, std::optional<QString> name)
        : bundleID(std::move(id)), localizedName(std::move(name)), m_pid(pid) {}

    bool focusExposed() const {
        return exposure == FocusExposure::always ||
               (exposure == FocusExposure::afterManualAccessibility && manualAccessibilityOn);
    }

    std::int32_t m_pid = 0;
    bool m_running = true;
    std::vector<std::shared_ptr<SimField>> m_fields;
    std::weak_ptr<SimField> m_focused;
};
