#pragma once

#include "Tavlo/Models/KeyName.h"

#include <QString>

#include <functional>

class PlainLabel;

// Keeps `label` showing `text` of the dictation key's name: now, and whenever the name changes.
void followKeyName(PlainLabel *label, const KeyName &name, std::function<QString(const QString &name)> text);
