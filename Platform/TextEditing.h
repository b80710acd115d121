#pragma once

#include "Platform/Desktop.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// A field of another application edited through its accessibility interface, where a chord
// can't be trusted to do it: putting text back over a range, selecting a range, reading a range
// back to see what is there. Every call goes to the application and is awaited; none holds the
// main loop, and one the application doesn't answer in time answers nothing (or false).
//
// Offsets count in the field's own units, which its toolkit decides (code points for most,
// UTF-16 units for Qt): length() gives a text's length in them.
class EditableField {
public:
    virtual ~EditableField() = default;

    // The field takes direct edits (delete and insert over a range).
    virtual bool canEdit() const = 0;
    // The field's selection can be set.
    virtual bool canSelect() const = 0;
    // The length of `text` in this field's units.
    virtual std::int64_t length(const QString &text) const = 0;

    // How many units the field holds now.
    virtual QCoro::Task<std::optional<std::int64_t>> characterCount() = 0;
    // The text from `start` to `end`.
    virtual QCoro::Task<std::optional<QString>> text(std::int64_t start, std::int64_t end) = 0;
    // The first selection, or the caret as an empty range.
    virtual QCoro::Task<std::optional<TextRange>> selection() = 0;
    // Whether the application says it did it; only a read afterwards tells what the field holds.
    virtual QCoro::Task<bool> deleteText(std::int64_t start, std::int64_t end) = 0;
    virtual QCoro::Task<bool> insertText(std::int64_t position, QString text) = 0;
    virtual QCoro::Task<bool> setSelection(std::int64_t start, std::int64_t end) = 0;
};

class TextEditing {
public:
    virtual ~TextEditing() = default;

    // The field behind `element` with what it offers; nothing when it offers no text at all,
    // isn't another application's field, or doesn't answer in time.
    virtual QCoro::Task<std::shared_ptr<EditableField>> field(AXElementRef element) = 0;
};
