#pragma once

#include <QObject>
#include <QString>

#include <memory>

// The name texts give the dictation key as it is now: "fn" on the simulated desktop, the X11
// key's name ("Right Ctrl") on a real one, which follows the setting. Copies share one name, so
// whoever holds a copy can follow a change through notifier().
class KeyName {
public:
    explicit KeyName(const QString &text = QStringLiteral("fn"));

    const QString &text() const;
    // Every copy sees the new text; changed() runs when it differs.
    void set(const QString &text) const;
    KeyName &operator=(const QString &text) {
        set(text);
        return *this;
    }
    bool operator==(const QString &text) const { return this->text() == text; }

    class Notifier;
    // Emits changed() after the text changed.
    Notifier *notifier() const;

private:
    std::shared_ptr<Notifier> m_shared;
};

class KeyName::Notifier final : public QObject {
    Q_OBJECT
public:
    QString text;
signals:
    void changed();
};
