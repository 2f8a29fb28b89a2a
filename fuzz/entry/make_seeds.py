"""Writes the seed corpus of the OruCnv fuzz target: each audio image of the folder argv[1]
behind a few records (layout in entry_call.h), into the folder argv[2]."""
import os
import struct
import sys

images_folder, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)

SLOTS = 13
TEXT, NULL_BEGIN, REVERSED, FAR_END = 0, 1, 2, 3


def record(code_type, class_byte, mode_byte, texts, image, fill=0x00):
    """texts: up to thirteen (kind, bytes) pairs, slot 0 first; the rest are empty."""
    texts = list(texts) + [(TEXT, b'')] * (SLOTS - len(texts))
    head = bytes([code_type, class_byte, mode_byte, fill])
    head += b''.join(struct.pack('<H', kind << 14 | len(data)) for kind, data in texts)
    return head + b''.join(data for kind, data in texts if kind != NULL_BEGIN) + image


def sine_wave(rate=8000, channels=1, bits=16, frames=64):
    width = bits // 8
    if bits == 16:
        frame = b''.join(struct.pack('<h', (i * 997) % 20000 - 10000) * channels
                         for i in range(frames))
    else:
        frame = bytes(((i * 37) % 256) for i in range(frames * channels))
    fmt = struct.pack('<HHIIHH', 1, channels, rate, rate * channels * width, channels * width,
                      bits)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt
    body += b'data' + struct.pack('<I', len(frame)) + frame + (b'\0' if len(frame) % 2 else b'')
    return b'RIFF' + struct.pack('<I', len(body)) + body


UTF8_TITLE = 'Café au lait \u3042\U0001F3B5'.encode('utf-8')
SJIS_TITLE = b'\x82\xa0\x82\xa2\xb1'
CUT_IN_CHARACTER = b'a' * 255 + '\u3042'.encode('utf-8') + b'b' * 20

# Records for every image, in turn.
variants = [
    (0x00, 0xF8, 0x00, [(TEXT, b'VN'), (TEXT, b'')] + [(TEXT, b'Title')]),
    (0x23, 0xF8, 0x50, [(TEXT, b'ascii'), (TEXT, UTF8_TITLE)]),
    (0x01, 0xFF, 0x51, [(TEXT, b'x' * 40), (NULL_BEGIN, b'')]),
    (0x23, 0xFA, 0x51, [(REVERSED, b'back'), (TEXT, SJIS_TITLE)]),
    (0x02, 0xF8, 0x00, [(FAR_END, b'far'), (TEXT, b'\x00\xff\x80')]),
]

written = 0
for index, name in enumerate(sorted(os.listdir(images_folder))):
    with open(os.path.join(images_folder, name), 'rb') as f:
        image = f.read()
    if len(image) > 4096:
        continue
    for turn in range(2):
        code_type, class_byte, mode_byte, texts = variants[(index + turn) % len(variants)]
        with open(os.path.join(out, f'{name}-{turn}'), 'wb') as f:
            f.write(record(code_type, class_byte, mode_byte, texts, image))
        written += 1

# Whole records on images that convert: every text kind and length class, every accepted
# code type and mode byte, and the refused values beside them.
good = {
    'adpcm-mono': sine_wave(),
    'adpcm-stereo': sine_wave(channels=2, rate=11025),
    'pcm8-mono': sine_wave(bits=8),
    'pcm8-stereo': sine_wave(bits=8, channels=2, rate=6000),
}
full = [(TEXT, bytes([0x41 + i]) * (i + 1)) for i in range(SLOTS)]
kinds = [(TEXT, UTF8_TITLE), (NULL_BEGIN, b''), (REVERSED, b'reversed'), (FAR_END, b'z' * 300),
         (TEXT, b'q' * 256), (TEXT, b'r' * 257), (TEXT, CUT_IN_CHARACTER), (TEXT, SJIS_TITLE),
         (REVERSED, b'\xe3'), (TEXT, b''), (FAR_END, b''), (TEXT, b'\xff'), (TEXT, b'end')]
for name, image in good.items():
    mode_byte = 0x51 if name.startswith('pcm8') else 0x00
    cases = {
        'full-0': (0x00, 0xF8, mode_byte, full),
        'kinds-23': (0x23, 0xF8, mode_byte, kinds),
        'kinds-1': (0x01, 0xFE, mode_byte, kinds),
        'alt-mode': (0x02, 0xF8, 0x50 if mode_byte == 0 else 0x51, []),
        'refused-code': (0x03, 0xF8, mode_byte, [(TEXT, b'no')]),
        'refused-class': (0x00, 0xF7, mode_byte, []),
        'refused-mode': (0x00, 0xF8, 0x52, []),
    }
    for case, (code_type, class_byte, mode, texts) in cases.items():
        with open(os.path.join(out, f'{name}-{case}'), 'wb') as f:
            f.write(record(code_type, class_byte, mode, texts, image, fill=0xFF))
        written += 1
print(f'make_seeds: {written} seeds in {out}')
