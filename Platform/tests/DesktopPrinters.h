#pragma once

// Readable failure messages for the desktop's value types.
#include "Platform/AXText.h"
#include "Platform/Desktop.h"
#include "Platform/Sim/SimDesktop.h"

#include <ostream>
#include <string>

inline void PrintTo(const PasteboardItem &item, std::ostream *os) {
    *os << '{';
    for (qsizetype i = 0; i < item.data.size(); ++i)
        *os << (i ? ", " : "") << item.data[i].first.toStdString() << ": \"" << item.data[i].second.toStdString()
            << '"';
    *os << '}';
}

inline void PrintTo(const KeyEventPost &e, std::ostream *os) {
    *os << "{key " << e.keyCode << (e.down ? " down" : " up") << " flags 0x" << std::hex << e.flags << " data 0x"
        << e.userData << std::dec << '}';
}

inline void PrintTo(const TextRange &r, std::ostream *os) { *os << '{' << r.location << ", " << r.length << '}'; }

inline void PrintTo(const FocusedText::Caret &c, std::ostream *os) {
    *os << "{range ";
    if (c.range)
        PrintTo(*c.range, os);
    else
        *os << "none";
    *os << ", length " << (c.length ? std::to_string(*c.length) : std::string("none")) << ", before "
        << (c.before ? '"' + c.before->toStdString() + '"' : std::string("none")) << '}';
}
inline void PrintTo(const HotKeyID &id, std::ostream *os) { *os << '{' << id.signature << ", " << id.id << '}'; }

inline void PrintTo(const PointerEvent &e, std::ostream *os) {
    const char *kinds[] = {"moved", "leftDown", "rightDown"};
    *os << '{' << kinds[int(e.kind)] << " at " << e.location.x() << ", " << e.location.y() << '}';
}

inline void PrintTo(InputEventType type, std::ostream *os) { *os << toString(type).toStdString(); }
