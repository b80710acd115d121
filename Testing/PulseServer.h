#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace Testing {

// A PulseAudio server of our own, in a temporary folder, reachable only through its socket there.
// Its default source plays a 1 kHz tone (Qt lists no monitor sources, so a tone played into a
// null sink can't be used). The tone source has a fixed latency of 2 s and hands over two seconds
// of audio at a time, so Qt signals new audio on it only every 2 s. Point PULSE_SERVER at
// serverAddress() before Qt Multimedia's first use: it connects once per process.
class PulseServer {
public:
    static inline const QString toneSource = QStringLiteral("tavlo_test_tone");

    // Empty when it could be started; otherwise why not.
    QString start();
    QString serverAddress() const { return QStringLiteral("unix:") + m_socket; }
    ~PulseServer();

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_process;
};

} // namespace Testing
