#pragma once

#include "Base/EnumTable.h"
#include "Indicators/Api/Morph.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <utility>

class TextMeasurer;

// What the notch can show. The payload (a text or a list of morphs) belongs to the case; two
// modes are equal when the case and the payload are.
class NotchMode {
public:
    enum class Kind {
        transforming, // an AI rewrite runs: label text
        morphing,     // a translation or transliteration runs: morphs
        done,         // a transform finished and offers an action: offer text
        note,         // something finished with a message and no action: text
        changes,      // the changes card is open: title text
        listening,
        writing,
        peek,          // the hover menu is open
        quickSettings, // the quick settings card is open
        finished,      // an ending: closing after a successful insertion
        shaking,       // an ending: nothing was heard
        folded,        // an ending: closed, or closing
    };

    NotchMode() = default;

    static NotchMode transforming(QString label) { return NotchMode(Kind::transforming, std::move(label)); }
    static NotchMode morphing(QList<Morph> morphs) { return NotchMode(Kind::morphing, {}, std::move(morphs)); }
    static NotchMode done(QString offer) { return NotchMode(Kind::done, std::move(offer)); }
    static NotchMode note(QString text) { return NotchMode(Kind::note, std::move(text)); }
    static NotchMode changes(QString title) { return NotchMode(Kind::changes, std::move(title)); }
    static NotchMode listening() { return NotchMode(Kind::listening); }
    static NotchMode writing() { return NotchMode(Kind::writing); }
    static NotchMode peek() { return NotchMode(Kind::peek); }
    static NotchMode quickSettings() { return NotchMode(Kind::quickSettings); }
    static NotchMode finished() { return NotchMode(Kind::finished); }
    static NotchMode shaking() { return NotchMode(Kind::shaking); }
    static NotchMode folded() { return NotchMode(Kind::folded); }

    Kind kind() const { return m_kind; }
    // The label, offer, note or title; empty for the other cases.
    const QString &text() const { return m_text; }
    // The morphs of `morphing`; empty for the other cases.
    const QList<Morph> &morphs() const { return m_morphs; }

    // The modes in which a card hangs under the notch.
    bool isCard() const { return m_kind == Kind::changes || m_kind == Kind::quickSettings; }
    // The sequences that end by folding into the housing and are reported once at rest.
    bool isEnding() const { return m_kind == Kind::finished || m_kind == Kind::shaking || m_kind == Kind::folded; }

    bool operator==(const NotchMode &) const = default;

private:
    explicit NotchMode(Kind kind, QString text = {}, QList<Morph> morphs = {})
        : m_kind(kind), m_text(std::move(text)), m_morphs(std::move(morphs)) {}

    Kind m_kind = Kind::folded;
    QString m_text;
    QList<Morph> m_morphs;
};

template <> struct EnumTable<NotchMode::Kind> {
    static constexpr std::array cases{
        std::pair{NotchMode::Kind::transforming, u"transforming"},
        std::pair{NotchMode::Kind::morphing, u"morphing"},
        std::pair{NotchMode::Kind::done, u"done"},
        std::pair{NotchMode::Kind::note, u"note"},
        std::pair{NotchMode::Kind::changes, u"changes"},
        std::pair{NotchMode::Kind::listening, u"listening"},
        std::pair{NotchMode::Kind::writing, u"writing"},
        std::pair{NotchMode::Kind::peek, u"peek"},
        std::pair{NotchMode::Kind::quickSettings, u"quickSettings"},
        std::pair{NotchMode::Kind::finished, u"finished"},
        std::pair{NotchMode::Kind::shaking, u"shaking"},
        std::pair{NotchMode::Kind::folded, u"folded"},
    };
};

// The notch's model: the controller writes it, the drawing reads it every frame and reports
// clicks and endings that have come to rest through its callbacks. Observed fields signal only
// when a new value differs from the stored one; `level` is a plain field, since the microphone
// writes it per audio buffer and the drawing samples it once per frame.
class NotchScene final : public QObject {
    Q_OBJECT

public:
    // The zones of the peek menu.
    enum class Part { logo, middle, gear };

    static constexpr QSizeF initialNotch{185, 32};

    explicit NotchScene(const TextMeasurer &measurer, QObject *parent = nullptr);
    ~NotchScene() override;

    const NotchMode &mode() const { return m_mode; }
    void setMode(NotchMode mode);
    // Counts every change of `mode`: a mode that changes and changes back between two frames
    // is still a new sequence for the drawing.
    quint64 modeSequence() const { return m_modeSequence; }

    // The physical notch of the screen in use.
    QSizeF notch() const { return m_notch; }
    void setNotch(QSizeF notch);

    // Whether the drawing's frame timeline runs.
    bool isRunning() const { return m_running; }
    void setRunning(bool running);

    // The card under the notch, owned by the scene: a new card replaces and deletes the old
    // one. It is kept when the card closes; the view shows it only in the card modes.
    QWidget *card() const { return m_card; }
    void setCard(QWidget *card);
    // The card's fitting size.
    QSizeF cardSize() const { return m_cardSize; }
    void setCardSize(QSizeF size);

    // The peek-menu zone under the pointer.
    std::optional<Part> hovered() const { return m_hovered; }
    void setHovered(std::optional<Part> part);

    // Raw microphone level; plain, never signalled.
    float level = 0;

    // Reports an ending that has come to rest.
    std::function<void(const NotchMode &)> onSettled = [](const NotchMode &) {};
    // A click on the notch strip above an open card.
    std::function<void()> closeChanges = [] {};
    // The peek menu's logo, gear and middle zones were clicked.
    std::function<void()> listen = [] {};
    std::function<void()> openSettings = [] {};
    std::function<void()> toggleQuickSettings = [] {};

    // 12 and 13 px medium, made once.
    static const QFont &labelFont();
    static const QFont &morphFont();

    // The width of each wing for the current mode, and the height of the open shape.
    double sideWidth() const;
    double openHeight() const;
    // The wing that holds `text` in the label font: its width plus padding, at least 56.
    double side(const QString &text) const;

    // Called by the drawing with an ending that has come to rest. The report reaches
    // `onSettled` from the main loop, after the current frame, never from inside it.
    void settle(const NotchMode &mode);

signals:
    void modeChanged();
    void notchChanged();
    void runningChanged();
    void cardChanged();
    void cardSizeChanged();
    void hoveredChanged();

private:
    const TextMeasurer &m_measurer;
    NotchMode m_mode;
    quint64 m_modeSequence = 0;
    QSizeF m_notch = initialNotch;
    bool m_running = false;
    QPointer<QWidget> m_card;
    QSizeF m_cardSize{0, 0};
    std::optional<Part> m_hovered;
};
