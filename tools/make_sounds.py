#!/usr/bin/env python3
"""Writes the reminder chime resources/mp3/wakeup.mp3 (three soft bell tones,
C6, E6, G6) and the new-mail sound resources/mp3/mail.mp3 (two quick tones,
G5 then D6), each with a quick attack and a long decay, encoded with lame.

    tools/make_sounds.py        # needs the Debian package lame
"""
import math
import os
import struct
import subprocess
import tempfile
import wave

RATE = 22050
SOUNDS = {
    "wakeup": ([(1046.5, 0.00), (1318.5, 0.18), (1568.0, 0.36)], 1.6),  # (frequency, start s), length s
    "mail": ([(784.0, 0.00), (1174.7, 0.12)], 1.0),
}


def sample(tones, t):
    value = 0.0
    for freq, start in tones:
        u = t - start
        if u < 0:
            continue
        envelope = min(1.0, u / 0.01) * math.exp(-u * 3.2)
        value += envelope * (math.sin(2 * math.pi * freq * u) + 0.3 * math.sin(4 * math.pi * freq * u))
    return value * 0.28


def write(name, tones, length, root):
    target = os.path.join(root, "resources", "mp3", name + ".mp3")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with tempfile.TemporaryDirectory() as folder:
        wav = os.path.join(folder, name + ".wav")
        with wave.open(wav, "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(RATE)
            frames = bytearray()
            for i in range(int(RATE * length)):
                v = max(-1.0, min(1.0, sample(tones, i / RATE)))
                frames += struct.pack("<h", int(v * 32767))
            out.writeframes(bytes(frames))
        subprocess.run(["lame", "--quiet", "-m", "m", "-b", "48", "--noreplaygain", wav, target],
                       check=True)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for name, (tones, length) in SOUNDS.items():
        write(name, tones, length, root)


if __name__ == "__main__":
    main()
