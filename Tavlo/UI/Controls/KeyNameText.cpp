#include "Tavlo/UI/Controls/KeyNameText.h"

#include "Tavlo/UI/Controls/PlainLabel.h"

#include <utility>

void followKeyName(PlainLabel *label, const KeyName &name, std::function<QString(const QString &name)> text) {
    label->setText(text(name.text()));
    // the copy of the name keeps its notifier alive as long as the label
    QObject::connect(name.notifier(), &KeyName::Notifier::changed, label,
                     [label, name, text = std::move(text)] { label->setText(text(name.text())); });
}
