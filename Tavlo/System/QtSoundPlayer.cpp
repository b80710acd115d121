#include "Tavlo/System/QtSoundPlayer.h"

#include <QSoundEffect>

namespace {

std::size_t indexOf(Sound sound) { return static_cast<std::size_t>(sound); }

} // namespace

QtSoundPlayer::QtSoundPlayer() = default;

QtSoundPlayer::~QtSoundPlayer() = default;

QUrl QtSoundPlayer::clip(Sound sound) { return QUrl(QStringLiteral("qrc:/sounds/%1.wav").arg(toString(sound))); }

void QtSoundPlayer::play(Sound sound) {
    auto &effect = m_effects[indexOf(sound)];
    if (!effect) {
        effect = std::make_unique<QSoundEffect>();
        effect->setVolume(volume);
        effect->setSource(clip(sound));
    }
    // A clip still loading plays once it is ready; with no output device nothing plays.
    effect->play();
}

const QSoundEffect *QtSoundPlayer::effect(Sound sound) const { return m_effects[indexOf(sound)].get(); }
