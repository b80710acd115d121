#pragma once

#include "Base/Lifetime.h"
#include "TransformKit/Transform.h"
#include "TransformKit/WordDiff.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppStore;
class QAbstractButton;
class InkButton;
class KeyCaps;
class PlainLabel;
class Popover;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QSpacerItem;
class QStackedWidget;
class QTextBrowser;
class QuietButton;
class SymbolLabel;
class TransformController;
struct UiContext;

// The sheet in which one transform is edited: on the left its icon, title, keys and tagline over a
// preview that runs the draft on a sample through the backend; on the right a header (the saved
// mark, Delete or Reset, Done) over a scrolling column that holds the sections.
//
// The editor works on a copy, the draft, and every real change of it goes into the store at once:
// there is no Save or Cancel. Every control changes the draft through setDraft().
class TransformEditor final : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 860;
    static constexpr int height = 600;
    static constexpr int leftWidth = 300;
    static constexpr int rightWidth = width - leftWidth;
    static constexpr int leftPadding = 24;
    static constexpr int leftSpacing = 14;
    static constexpr int iconFrame = 38;
    static constexpr qreal iconRadius = 10;
    static constexpr int sampleMinimumHeight = 200;

    TransformEditor(AppStore &store, TransformController &controller, Transform draft, std::function<void()> close,
                    const UiContext &context, QWidget *parent = nullptr);
    ~TransformEditor() override;

    // ---- the draft ----
    const Transform &draft() const { return m_draft; }
    // Shows `draft` and saves it into the store when it differs from the current one in any field.
    // Nothing is written once the transform was deleted.
    void setDraft(Transform draft);

    // ---- the view state ----
    const QString &sample() const { return m_sample; }
    void setSample(const QString &sample);
    const std::optional<QString> &preview() const { return m_preview; }
    bool isPreviewing() const { return m_previewing; }
    const std::optional<QString> &previewError() const { return m_previewError; }
    // The writing sample being typed in the sections.
    QString &newExample() { return m_newExample; }
    bool isConfirmingDelete() const { return m_confirmingDelete; }
    bool isChoosingIcon() const { return m_choosingIcon; }

    // Whether the Preview button takes a press now.
    bool canPreview() const;

    // ---- actions (the controls' handlers) ----
    void openIconPicker();
    // The icon picker's choice: the kind's default stores none. Closes the picker.
    void chooseIcon(const QString &name);
    void confirmDelete();
    void resetToDefault();
    // Drops the result, bringing the sample editor back.
    void editSample();

    // ---- the parts, for the sections and for tests ----
    // The column under the header where the sections go (a vertical layout without margins).
    QWidget *sectionsSlot() const { return m_sections; }
    QAbstractButton *iconButton() const;
    PlainLabel *titleLabel() const { return m_title; }
    KeyCaps *keyCaps() const { return m_caps; }
    QPlainTextEdit *sampleEditor() const { return m_sampleEditor; }
    QTextBrowser *resultView() const { return m_result; }
    PlainLabel *errorLabel() const { return m_errorText; }
    InkButton *previewButton() const { return m_previewButton; }
    QuietButton *editSampleButton() const { return m_editSample; }
    // The header's Delete (custom transforms) and Reset (built-ins) buttons; null when not shown.
    QuietButton *deleteButton() const { return m_deleteButton; }
    QuietButton *resetButton() const { return m_resetButton; }
    InkButton *doneButton() const { return m_doneButton; }
    Popover *iconPopover() const;

    // ---- the pure rules ----
    // What the preview runs on when the editor opens.
    static QString sampleText(Transform::Kind kind);
    static QString tagline(Transform::Kind kind);
    // The name, or "New transform" for a name without characters.
    static QString title(const QString &name);
    // The sample holds something other than spaces and tabs (line breaks count).
    static bool hasSampleText(const QString &sample);

    // One piece of the shown result: added words are marked, their trailing white space is not.
    struct ResultRun {
        QString text;
        bool added = false;
        bool operator==(const ResultRun &) const = default;
    };
    // The result as runs; removed words are left out.
    static QList<ResultRun> resultRuns(const QList<WordDiff::Segment> &segments);

signals:
    // The draft changed (by any control or by Reset): the sections update in place.
    void draftChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class IconButton;

    QWidget *buildLeft();
    QWidget *buildRight();
    void refreshDraft();
    void refreshPreview();
    void fillResult();
    void applyColours();
    void runPreview();
    QCoro::Task<> preview(Transform draft, QString sample);

    AppStore &m_store;
    TransformController &m_controller;
    Transform m_draft;
    std::function<void()> m_close;
    const UiContext &m_context;

    QString m_sample;
    std::optional<QString> m_preview;
    bool m_previewing = false;
    std::optional<QString> m_previewError;
    QString m_newExample;
    bool m_confirmingDelete = false;
    bool m_choosingIcon = false;
    // After Delete nothing may write the draft back: update() would append it again.
    bool m_deleted = false;

    IconButton *m_iconButton = nullptr;
    PlainLabel *m_title = nullptr;
    KeyCaps *m_caps = nullptr;
    PlainLabel *m_tagline = nullptr;
    QWidget *m_divider = nullptr;
    SymbolLabel *m_areaSymbol = nullptr;
    QLabel *m_areaTitle = nullptr;
    QStackedWidget *m_area = nullptr;
    QPlainTextEdit *m_sampleEditor = nullptr;
    QTextBrowser *m_result = nullptr;
    QWidget *m_errorRow = nullptr;
    SymbolLabel *m_errorSymbol = nullptr;
    PlainLabel *m_errorText = nullptr;
    QuietButton *m_editSample = nullptr;
    QSpacerItem *m_bottomGap = nullptr;
    InkButton *m_previewButton = nullptr;
    QWidget *m_wave = nullptr;
    SymbolLabel *m_savedMark = nullptr;
    QuietButton *m_deleteButton = nullptr;
    QuietButton *m_resetButton = nullptr;
    InkButton *m_doneButton = nullptr;
    QScrollArea *m_sectionsScroll = nullptr;
    QWidget *m_sections = nullptr;
    QPointer<Popover> m_iconPopover;

    Lifetime m_lifetime;
};
