#pragma once

#include <QString>

// One word turning into another while a translation or respelling runs.
struct Morph {
    QString from;
    QString to;

    bool operator==(const Morph &) const = default;
};
