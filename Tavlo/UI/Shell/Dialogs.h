#pragma once

#include "Tavlo/Decoders/AppCatalog.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A question the user answers with the action or Cancel.
struct Confirmation {
    QString title;
    std::optional<QString> message;
    // The action button's title ("Delete").
    QString action;
    // The action loses something: it is shown as such.
    bool destructive = false;
    bool operator==(const Confirmation &) const = default;
};

// Files the user picks from an open panel.
struct FileRequest {
    // Qt name filters ("Text (*.txt *.md)"); empty: any file.
    QStringList nameFilters;
    bool multiple = false;
    bool operator==(const FileRequest &) const = default;
};

// Applications the user picks from the installed ones.
struct AppRequest {
    // What to choose from, in the order shown.
    QList<AppCatalog::Entry> apps;
    bool operator==(const AppRequest &) const = default;
};

// The confirmations and open panels the views ask for. Every request returns at once and is
// answered exactly once, later, from the event loop: never a nested loop, which would run
// everything else (and virtual time) inside the caller.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // `answer(true)` for the action, `answer(false)` for Cancel, Escape or a closed window.
    virtual void confirm(Confirmation confirmation, std::function<void(bool)> answer) = 0;
    // The chosen files' paths; an empty list when the panel was cancelled or closed.
    virtual void chooseFiles(FileRequest request, std::function<void(QStringList)> answer) = 0;
    // The chosen applications' ids in the order shown; an empty list when cancelled or closed.
    virtual void chooseApps(AppRequest request, std::function<void(QStringList)> answer) = 0;
};
