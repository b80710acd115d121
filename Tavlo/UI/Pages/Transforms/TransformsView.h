#pragma once

#include "Tavlo/UI/Controls/PageFrame.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <optional>

class AdaptiveGridLayout;
class AppStore;
class CreateCard;
class InkButton;
class Navigation;
class Popover;
class QAbstractButton;
class QComboBox;
class QuietButton;
class Switch;
class TransformCard;
class TransformController;
class TransformEditor;
class TryItView;
struct UiContext;

// The Transforms page: the master switch, a hero that explains the feature (with the practice
// sheet and the how-it-works popover), the row that routes every dictation through a chosen
// transform, and a grid of one card per transform and a card that creates one. A card, "New" or
// a pending edit stored in Navigation opens the transform's editor in a sheet.
//
// Everything it changes goes through the store; what it keeps itself is view state.
class TransformsView final : public PageFrame {
    Q_OBJECT

public:
    TransformsView(AppStore &store, TransformController &controller, Navigation &navigation, const UiContext &context,
                   QWidget *parent = nullptr);
    ~TransformsView() override;

    // ---- view state ----
    // The id of the transform open in the editor sheet.
    const std::optional<QString> &editing() const { return m_editing; }
    bool isTryingIt() const { return m_tryingIt; }
    bool isShowingHow() const { return m_showingHow; }
    bool isConfirmingReset() const { return m_confirmingReset; }

    // ---- actions ----
    // A custom transform named "My transform" on the first free Alt-digit, stored, then opened.
    void createNew();
    // Opens the editor on the stored transform `id`; nothing when there is none.
    void edit(const QString &id);
    void tryIt();
    void toggleHow();
    void confirmReset();

    // ---- the parts, for tests ----
    Switch *masterSwitch() const { return m_master; }
    QWidget *hero() const;
    QAbstractButton *tryItButton() const { return m_tryButton; }
    QAbstractButton *howButton() const { return m_howButton; }
    QWidget *autoApplyRow() const { return m_autoRow; }
    QComboBox *picker() const { return m_picker; }
    Switch *autoApplySwitch() const { return m_autoSwitch; }
    QuietButton *resetButton() const { return m_reset; }
    InkButton *newButton() const { return m_new; }
    QWidget *grid() const { return m_grid; }
    AdaptiveGridLayout *gridLayout() const { return m_gridLayout; }
    // The cards in grid order, the create card last.
    QList<QWidget *> cards() const;
    TransformCard *card(const QString &id) const { return m_cards.value(id); }
    CreateCard *createCard() const { return m_createCard; }
    TransformEditor *editor() const;
    TryItView *practice() const;
    Popover *howPopover() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    class Hero;

    QWidget *header();
    QWidget *autoApply();
    QWidget *myTransforms();

    void refresh();
    void refreshPicker();
    void refreshCards();
    void openPendingEdit();
    TransformEditor *makeEditor(const QString &id);

    AppStore &m_store;
    TransformController &m_controller;
    Navigation &m_navigation;
    const UiContext &m_context;

    std::optional<QString> m_editing;
    bool m_tryingIt = false;
    bool m_showingHow = false;
    bool m_confirmingReset = false;

    Switch *m_master = nullptr;
    Hero *m_hero = nullptr;
    QAbstractButton *m_tryButton = nullptr;
    QAbstractButton *m_howButton = nullptr;
    QWidget *m_autoRow = nullptr;
    QComboBox *m_picker = nullptr;
    Switch *m_autoSwitch = nullptr;
    QuietButton *m_reset = nullptr;
    InkButton *m_new = nullptr;
    QWidget *m_grid = nullptr;
    AdaptiveGridLayout *m_gridLayout = nullptr;
    QHash<QString, TransformCard *> m_cards;
    CreateCard *m_createCard = nullptr;
    QPointer<TransformEditor> m_editor;
    QPointer<TryItView> m_practice;
    QPointer<Popover> m_howPopover;
};
