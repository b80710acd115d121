#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class Appearance;
class SymbolButton;

// A list row's two plain buttons, 4 apart: the pencil ("Edit <name>") and the cross
// ("Remove <name>"), 11 px in `soft`. The name is shown only in tool tips, escaped.
class RowButtons final : public QWidget {
    Q_OBJECT

public:
    static constexpr int symbolSize = 11;
    static constexpr int spacing = 4;

    explicit RowButtons(const QString &name, Appearance &appearance, QWidget *parent = nullptr);

    // The entry may be renamed in place (a save of the same identity).
    void setName(const QString &name);

    SymbolButton *edit() const { return m_edit; }
    SymbolButton *remove() const { return m_remove; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    std::function<void()> onEdit = [] {};
    std::function<void()> onRemove = [] {};

private:
    QString m_name;
    SymbolButton *m_edit;
    SymbolButton *m_remove;
};
