#!/usr/bin/env python3
"""Writes the two dictation cues, Tavlo/sounds/start.wav and stop.wav.

"start" is a soft blip of two rising tones, "stop" the same two tones falling. Both are 16-bit
PCM mono at 44.1 kHz, well under 0.2 s, with a peak at 0.4 of full scale: the player plays them
at a quarter volume, so they stay quiet beside whatever the user is listening to.

The output is committed and built into the application as Qt resources; nothing runs at build
time. The result depends only on this file: run it again after changing a number and commit both
clips.
"""

import math
import pathlib
import struct
import wave

RATE = 44100
PEAK = 0.4  # of full scale
TONE = 0.055  # seconds per tone
GAP = 0.015  # seconds of silence between the tones
ATTACK = 0.004  # seconds to full level; the decay takes the rest of the tone
LOW, HIGH = 660.0, 990.0  # a fifth apart


def tone(frequency):
    """One tone: a quick raised-cosine attack, then an exponential fade to silence."""
    count = round(TONE * RATE)
    attack = round(ATTACK * RATE)
    samples = []
    for i in range(count):
        t = i / RATE
        if i < attack:
            level = 0.5 - 0.5 * math.cos(math.pi * i / attack)
        else:
            rest = (i - attack) / (count - attack)
            # ends at exactly zero, so the clip never clicks
            level = math.exp(-4.0 * rest) * (1.0 - rest)
        # a touch of the octave makes the blip rounder than a bare sine
        wave_value = 0.85 * math.sin(2 * math.pi * frequency * t) + 0.15 * math.sin(4 * math.pi * frequency * t)
        samples.append(level * wave_value)
    return samples


def clip(first, second):
    silence = [0.0] * round(GAP * RATE)
    return tone(first) + silence + tone(second) + silence


def write(path, samples):
    # the sum of the two partials never exceeds 1, so PEAK bounds the loudest sample
    frames = b"".join(struct.pack("<h", round(PEAK * 32767 * s)) for s in samples)
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


def main():
    folder = pathlib.Path(__file__).resolve().parent.parent / "Tavlo" / "sounds"
    folder.mkdir(parents=True, exist_ok=True)
    write(folder / "start.wav", clip(LOW, HIGH))
    write(folder / "stop.wav", clip(HIGH, LOW))


if __name__ == "__main__":
    main()
