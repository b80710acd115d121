#pragma once

#include "Tavlo/UI/Pages/Settings/LanguageModel.h"

#include <QString>
#include <QWidget>

class AppStore;
class Appearance;
class MenuButton;
class SegmentedPicker;
class SettingRow;
class TextField;
struct Language;

// The Another language card: whether dictation stays in the spoken language, is translated or
// transliterated, and, while translating, the language to write in, typed or picked. The typed
// text is the page's draft; every change of it that names a language stores that language's
// name at once. The field is made once and its text set only when it differs, so typing is
// never interrupted by the store's changes, which update the rest in place.
class LanguageCard final : public QWidget {
    Q_OBJECT

public:
    // `draft` outlives the card (the page's); it starts as the stored language.
    LanguageCard(AppStore &store, QString &draft, Appearance &appearance, QWidget *parent = nullptr);

    SegmentedPicker *picker() const { return m_picker; }
    SettingRow *modeRow() const { return m_modeRow; }
    // The "Write in" row with its divider; shown only while translating.
    QWidget *writeInRow() const { return m_writeIn; }
    SettingRow *writeInSettingRow() const { return m_writeInRow; }
    TextField *field() const { return m_field; }
    MenuButton *languageMenu() const { return m_menu; }

    // A pick from the menu: the language's name into the field, which stores it.
    void pick(const Language &language);

private:
    void follow();
    void draftChanged(const QString &text);
    // The draft with its language, matched again only when the draft changed.
    const LanguageModel::Draft &matched();

    AppStore &m_store;
    QString &m_draft;
    LanguageModel::Draft m_matched;
    SegmentedPicker *m_picker;
    SettingRow *m_modeRow;
    QWidget *m_writeIn;
    SettingRow *m_writeInRow;
    TextField *m_field;
    MenuButton *m_menu;
};
