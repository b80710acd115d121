#pragma once

#include "Base/EnumTable.h"

#include <QObject>
#include <QString>

#include <optional>

// The main window's position: the page it shows and a transform waiting to be opened in the
// editor. Lets code far from the window (the application reacting to a request, the previews)
// move it without holding a view. Main thread only; observers hear only of real changes.
class Navigation : public QObject {
    Q_OBJECT

public:
    enum class Section { home, dictionary, style, transforms, settings };

    explicit Navigation(QObject *parent = nullptr);

    Section section() const { return m_section; }
    void setSection(Section section);

    // Id of a transform whose editor the Transforms page is to open; it clears this when it does.
    const std::optional<QString> &pendingEdit() const { return m_pendingEdit; }
    void setPendingEdit(const std::optional<QString> &id);

signals:
    void sectionChanged();
    void pendingEditChanged();

private:
    Section m_section = Section::home;
    std::optional<QString> m_pendingEdit;
};

template <> struct EnumTable<Navigation::Section> {
    static constexpr std::array cases{
        std::pair{Navigation::Section::home, u"home"},
        std::pair{Navigation::Section::dictionary, u"dictionary"},
        std::pair{Navigation::Section::style, u"style"},
        std::pair{Navigation::Section::transforms, u"transforms"},
        std::pair{Navigation::Section::settings, u"settings"},
    };
};
