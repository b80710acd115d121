// The dictation cues: the two clips built into the program, and the player that plays them.
#include "Tavlo/System/QtSoundPlayer.h"

#include "Testing/TaskRunner.h"

#include <QFile>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct Wav {
    quint16 format = 0; // 1: integer PCM
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    QList<qint16> samples; // only read for 16-bit PCM
};

// Walks the RIFF chunks itself, so a header Qt would happily guess around still fails here.
std::optional<Wav> readWav(const QByteArray &bytes) {
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    if (u32(4) != quint32(bytes.size() - 8))
        return std::nullopt;
    Wav wav;
    bool haveFormat = false;
    bool haveData = false;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype size = u32(at + 4);
        const qsizetype body = at + 8;
        if (body + size > bytes.size())
            return std::nullopt;
        if (id == "fmt " && size >= 16) {
            wav.format = u16(body);
            wav.channels = u16(body + 2);
            wav.rate = u32(body + 4);
            wav.bits = u16(body + 14);
            haveFormat = true;
        } else if (id == "data" && haveFormat) {
            if (wav.format == 1 && wav.bits == 16)
                for (qsizetype i = 0; i + 1 < size; i += 2)
                    wav.samples.append(qFromLittleEndian<qint16>(bytes.constData() + body + i));
            haveData = true;
        }
        at = body + size + (size & 1);
    }
    if (!haveFormat || !haveData)
        return std::nullopt;
    return wav;
}

// Upward zero crossings: twice the pitch of a part is twice as many.
int crossings(const QList<qint16> &samples, qsizetype from, qsizetype to) {
    int count = 0;
    for (qsizetype i = from + 1; i < to; ++i)
        count += samples[i - 1] < 0 && samples[i] >= 0;
    return count;
}

struct ClipCase {
    Sound sound;
    const char16_t *resource;
    bool rises; // start: the second tone is the higher one; stop: the lower
};

void PrintTo(const ClipCase &c, std::ostream *out) { *out << toString(c.sound).toStdString(); }

class Clips : public ::testing::TestWithParam<ClipCase> {};

TEST_P(Clips, AreShortQuietMono16BitWavesRisingForStartAndFallingForStop) {
    const ClipCase c = GetParam();
    QFile file(QString::fromUtf16(c.resource));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const std::optional<Wav> wav = readWav(file.readAll());
    ASSERT_TRUE(wav) << "not a RIFF/WAVE file with a format and a data chunk";
    EXPECT_EQ(wav->format, 1);
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(wav->bits, 16);
    ASSERT_GT(wav->rate, 0u);
    ASSERT_FALSE(wav->samples.isEmpty());
    EXPECT_LE(double(wav->samples.size()) / wav->rate, 0.2);

    int peak = 0;
    for (qint16 s : wav->samples)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 0);
    EXPECT_LE(peak, 32768 / 2) << "the loudest sample is over half of full scale";

    const qsizetype half = wav->samples.size() / 2;
    const int first = crossings(wav->samples, 0, half);
    const int second = crossings(wav->samples, half, wav->samples.size());
    EXPECT_EQ(second > first, c.rises) << "crossings: first half " << first << ", second half " << second;
}

INSTANTIATE_TEST_SUITE_P(, Clips,
                         ::testing::Values(ClipCase{Sound::start, u":/sounds/start.wav", true},
                                           ClipCase{Sound::stop, u":/sounds/stop.wav", false}),
                         [](const auto &info) { return toString(info.param.sound).toStdString(); });

// Qt Multimedia binds its sound server on first use, once per process: here an address where
// none answers, so no output device exists (as on a build machine) and no server is started on
// demand. What the player sets up and what Qt loads doesn't depend on one.
class SoundPlayerOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        nowhere = new QTemporaryDir;
        qputenv("PULSE_SERVER", (u"unix:"_s + nowhere->path() + u"/none"_s).toUtf8());
    }

    static void TearDownTestSuite() {
        delete nowhere;
        nowhere = nullptr;
    }

    static inline QTemporaryDir *nowhere = nullptr;
};

TEST_F(SoundPlayerOutput, MakesEachCueOnItsFirstPlayWithItsOwnClipAtAQuarterVolume) {
    QtSoundPlayer player;
    EXPECT_EQ(player.effect(Sound::start), nullptr);
    EXPECT_EQ(player.effect(Sound::stop), nullptr);

    player.play(Sound::start);
    const QSoundEffect *start = player.effect(Sound::start);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->source(), QUrl(u"qrc:/sounds/start.wav"_s));
    EXPECT_DOUBLE_EQ(start->volume(), 0.25);
    EXPECT_EQ(player.effect(Sound::stop), nullptr) << "the stop cue is made only when it is first played";

    player.play(Sound::stop);
    const QSoundEffect *stop = player.effect(Sound::stop);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->source(), QUrl(u"qrc:/sounds/stop.wav"_s));
    EXPECT_DOUBLE_EQ(stop->volume(), 0.25);

    player.play(Sound::start);
    EXPECT_EQ(player.effect(Sound::start), start) << "a cue played again reuses its effect";
}

// Qt's own loader accepts both clips (a header it can't read leaves the effect in Error).
TEST_F(SoundPlayerOutput, QtLoadsBothClips) {
    QtSoundPlayer player;
    for (Sound sound : {Sound::start, Sound::stop}) {
        player.play(sound);
        const QSoundEffect *effect = player.effect(sound);
        ASSERT_NE(effect, nullptr);
        const auto settled = [&] {
            return effect->status() == QSoundEffect::Ready || effect->status() == QSoundEffect::Error;
        };
        ASSERT_TRUE(Testing::waitUntil(settled, std::chrono::seconds(5))) << toString(sound).toStdString();
        EXPECT_EQ(effect->status(), QSoundEffect::Ready) << toString(sound).toStdString();
    }
}

} // namespace
