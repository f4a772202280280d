# Writes the phone manager's ring sound "ringin.wav": two bursts of a
# two-tone ring (440 and 480 Hz, 0.4 s each, 0.2 s apart), 11025 Hz,
# 8-bit mono PCM, the form every wave output takes.
# Run from this folder: python3 make_ring.py
import math, wave

rate = 11025
frames = bytearray()
for burst in range(2):
    for i in range(int(rate * 0.4)):
        t = i / rate
        edge = min(1.0, i / 200, (rate * 0.4 - i) / 200)  # no clicks at the ends
        v = 0.35 * edge * (math.sin(2 * math.pi * 440 * t) + math.sin(2 * math.pi * 480 * t))
        frames.append(int(128 + 127 * max(-1.0, min(1.0, v))))
    frames.extend(b'\x80' * int(rate * 0.2))
with wave.open('ringin.wav', 'wb') as w:
    w.setnchannels(1)
    w.setsampwidth(1)
    w.setframerate(rate)
    w.writeframes(bytes(frames))
