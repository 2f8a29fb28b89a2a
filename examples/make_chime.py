#!/ usr / bin / env python3
"""Writes chime.wav, the example sound of the Quick start: three seconds of a small rising
phrase (five bell-like notes, each a few decaying partials), 16-bit mono PCM at 16000 Hz,
made from nothing but arithmetic so anyone can make it again.

usage: make_chime.py [OUTPUT.wav]
"""
import math
import struct
import sys
import wave

RATE = 16000
SECONDS = 3.0
#(start in seconds, fundamental in Hz)
NOTES = [(0.00, 523.25), (0.40, 659.25), (0.80, 783.99), (1.20, 1046.50), (1.60, 783.99)]
#(partial ratio, relative level, decay time in seconds)
PARTIALS = [(1.0, 1.0, 0.9), (2.0, 0.5, 0.5), (3.0, 0.25, 0.3), (4.2, 0.12, 0.2)]
PEAK = 0.7 * 32767


def sample(t):
    v = 0.0
    for start, f0 in NOTES:
        u = t - start
        if u < 0:
            continue
        attack = min(1.0, u / 0.005)
        for ratio, level, decay in PARTIALS:
            v += attack * level * math.exp(-u / decay) * math.sin(2 * math.pi * f0 * ratio * u)
    return v


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "chime.wav"
    n = int(RATE * SECONDS)
    values = [sample(i / RATE) for i in range(n)]
    scale = PEAK / max(abs(v) for v in values)
#A short fade at the end so the sound stops without a click.
    fade = int(0.05 * RATE)
    frames = bytearray()
    for i, v in enumerate(values):
        g = min(1.0, (n - 1 - i) / fade)
        frames += struct.pack("<h", int(round(v * scale * g)))
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
