#include "Platform/MicrophoneCapture.h"

#include "Platform/QtAudioInput.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace {

AudioError captureError(MicrophoneCapture::ErrorCode code) {
    switch (code) {
    case MicrophoneCapture::deviceChanging:
        return AudioError(MicrophoneCapture::errorDomain, code,
                          QStringLiteral("The microphone is changing; try again"));
    case MicrophoneCapture::noUsableInput:
        break;
    }
    return AudioError(MicrophoneCapture::errorDomain, MicrophoneCapture::noUsableInput,
                      QStringLiteral("No usable microphone input"));
}

// One tapped block: convert, then report the peak and hand on the samples. Runs on the capture
// thread and touches only what the tap captured. A block that cannot be converted is dropped.
void deliver(const AudioBlock &block, double ratio, AudioConverter &converter,
             const MicrophoneCapture::OnSamples &onSamples, const MicrophoneCapture::OnLevel &onLevel) {
    std::vector<float> samples;
    try {
        samples.resize(MicrophoneCapture::outputCapacity(ratio, block.frameCount));
    } catch (const std::bad_alloc &) {
        return;
    }
    if (!converter.convert(block, samples) || samples.empty())
        return;
    float peak = 0;
    for (float sample : samples)
        peak = std::max(peak, std::fabs(sample));
    if (onLevel)
        onLevel(peak);
    if (onSamples)
        onSamples(std::move(samples));
}

} // namespace

MicrophoneCapture::MicrophoneCapture(AudioInputFactory makeInput)
    : m_makeInput(makeInput ? std::move(makeInput) : QtAudioInput::factory()) {}

MicrophoneCapture::~MicrophoneCapture() { stop(); }

std::size_t MicrophoneCapture::outputCapacity(double ratio, int frameCount) {
    const double frames = ratio * double(std::max(frameCount, 0));
    return static_cast<std::size_t>(std::isfinite(frames) && frames > 0 ? frames : 0) + 64;
}

void MicrophoneCapture::start(OnSamples onSamples, OnLevel onLevel) {
    if (m_running)
        return;
    std::unique_ptr<AudioInput> engine = m_makeInput();
    if (!engine)
        throw captureError(noUsableInput);

    const AudioFormat hardware = engine->outputFormat();
    std::shared_ptr<AudioConverter> converter;
    if (hardware.sampleRate > 0)
        converter = AudioConverter::create(hardware, sampleRate);
    if (!converter)
        throw captureError(noUsableInput);
    if (engine->inputFormat().sampleRate != hardware.sampleRate)
        throw captureError(deviceChanging);

    m_converter = converter;
    const double ratio = sampleRate / hardware.sampleRate;
    engine->installTap(tapBufferFrames,
                       [ratio, converter, onSamples = std::move(onSamples), onLevel = std::move(onLevel)](
                           const AudioBlock &block) { deliver(block, ratio, *converter, onSamples, onLevel); });
    try {
        engine->start();
    } catch (...) {
        engine->removeTap();
        throw;
    }
    m_engine = std::move(engine);
    m_running = true;
}

void MicrophoneCapture::stop() {
    if (!m_running || !m_engine)
        return;
    m_engine->removeTap();
    m_engine->stop();
    m_engine.reset();
    m_running = false;
}
