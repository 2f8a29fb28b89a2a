"""Writes the seed corpus of the audio load fuzzer: small WAVE and AIFF images of every shape
the readers handle, and the malformed shapes such readers are known to get wrong."""
import os
import struct
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def riff_chunk(cid, data, size=None):
    size = len(data) if size is None else size
    return cid + struct.pack('<I', size) + data + (b'\0' if len(data) % 2 else b'')


def iff_chunk(cid, data, size=None):
    size = len(data) if size is None else size
    return cid + struct.pack('>I', size) + data + (b'\0' if len(data) % 2 else b'')


def wave(chunks, riff_size=None):
    body = b'WAVE' + b''.join(chunks)
    return b'RIFF' + struct.pack('<I', len(body) if riff_size is None else riff_size) + body


def fmt(tag=1, channels=1, rate=8000, bits=16, extra=b''):
    align = channels * ((bits + 7) // 8)
    return riff_chunk(b'fmt ', struct.pack('<HHIIHH', tag, channels, rate, rate * align, align,
                                           bits) + extra)


def extended(exponent, hi, lo=0):
    return struct.pack('>HII', exponent, hi, lo)


RATE_8000 = extended(0x400B, 0xFA000000)


def comm(channels=1, frames=8, bits=16, rate=RATE_8000, size=None):
    return iff_chunk(b'COMM', struct.pack('>HIH', channels, frames, bits) + rate, size)


def ssnd(samples, offset=0, block=0, size=None):
    return iff_chunk(b'SSND', struct.pack('>II', offset, block) + samples, size)


def marker(mid, pos, name):
    s = bytes([len(name)]) + name
    return struct.pack('>hI', mid, pos) + s + (b'\0' if len(s) % 2 else b'')


def aiff(chunks, form_size=None, form_type=b'AIFF'):
    body = form_type + b''.join(chunks)
    return b'FORM' + struct.pack('>I', len(body) if form_size is None else form_size) + body


pcm = bytes(range(64))
seeds = {
    'wave-mono16': wave([fmt(), riff_chunk(b'data', pcm)]),
    'wave-stereo16': wave([fmt(channels=2), riff_chunk(b'data', pcm)]),
    'wave-mono8': wave([fmt(bits=8), riff_chunk(b'data', pcm[:33])]),
    'wave-stereo8': wave([fmt(channels=2, bits=8), riff_chunk(b'data', pcm[:33])]),
    'wave-data-first': wave([riff_chunk(b'data', pcm), fmt()]),
    'wave-fmt18': wave([fmt(extra=b'\0\0'), riff_chunk(b'data', pcm)]),
    'wave-fmt14': wave([riff_chunk(b'fmt ', fmt()[8:22]), riff_chunk(b'data', pcm)]),
    'wave-odd-junk': wave([fmt(), riff_chunk(b'JUNK', b'x' * 7), riff_chunk(b'data', pcm[:7])]),
    'wave-odd-data-at-end': wave([fmt(), riff_chunk(b'data', pcm[:7])])[:-1],
    'wave-data-past-image': wave([fmt(), riff_chunk(b'data', pcm, size=1000)]),
    'wave-data-4g': wave([fmt(), riff_chunk(b'data', pcm, size=0xFFFFFFFF)]),
    'wave-junk-wraps': wave([fmt(), riff_chunk(b'JUNK', b'', size=0xFFFFFFF8),
                             riff_chunk(b'data', pcm)]),
    'wave-junk-odd-max': wave([riff_chunk(b'JUNK', b'', size=0xFFFFFFFF), fmt()]),
    'wave-riff-size-ff': wave([fmt(), riff_chunk(b'data', pcm)], riff_size=0xFFFFFFFF),
    'wave-riff-size-0': wave([fmt(), riff_chunk(b'data', pcm)], riff_size=0),
    'wave-float': wave([fmt(tag=3, bits=32, extra=b'\0\0'), riff_chunk(b'fact', b'\0' * 4),
                        riff_chunk(b'data', pcm)]),
    'wave-3ch': wave([fmt(channels=3), riff_chunk(b'data', pcm)]),
    'wave-24bit': wave([fmt(bits=24), riff_chunk(b'data', pcm[:60])]),
    'aiff-mono16': aiff([comm(frames=32), ssnd(pcm)]),
    'aiff-stereo16': aiff([comm(channels=2, frames=16), ssnd(pcm)]),
    'aiff-mono8': aiff([comm(frames=33, bits=8), ssnd(pcm[:33])]),
    'aiff-stereo8': aiff([comm(channels=2, frames=16, bits=8), ssnd(pcm[:32])]),
    'aiff-ssnd-first': aiff([ssnd(pcm), comm(frames=32)]),
    'aiff-inst-mark': aiff([comm(frames=32), iff_chunk(b'INST', bytes([72]) + b'\0' * 19),
                            iff_chunk(b'MARK', struct.pack('>H', 2) + marker(1, 3, b'beg loop') +
                                      marker(2, 9, b'end loop')), ssnd(pcm)]),
    'aiff-mark-count-high': aiff([comm(frames=32), iff_chunk(b'MARK', struct.pack('>H', 9) +
                                                              marker(1, 3, b'beg loop')), ssnd(pcm)]),
    'aiff-mark-name-past': aiff([comm(frames=32), iff_chunk(b'MARK', struct.pack('>H', 1) +
                                                             struct.pack('>hI', 1, 0) + b'\xff')]),
    'aiff-frames-huge': aiff([comm(frames=0xFFFFFFFF), ssnd(pcm)]),
    'aiff-frames-0': aiff([comm(frames=0), ssnd(b'')]),
    'aiff-rate-0': aiff([comm(rate=extended(0, 0)), ssnd(pcm)]),
    'aiff-rate-denormal': aiff([comm(rate=extended(0, 0x00000001, 5)), ssnd(pcm)]),
    'aiff-rate-inf': aiff([comm(rate=extended(0x7FFF, 0)), ssnd(pcm)]),
    'aiff-rate-nan': aiff([comm(rate=extended(0x7FFF, 0xC0000000)), ssnd(pcm)]),
    'aiff-rate-huge': aiff([comm(rate=extended(0x7FFE, 0xFFFFFFFF, 0xFFFFFFFF)), ssnd(pcm)]),
    'aiff-rate-negative': aiff([comm(rate=extended(0xC00B, 0xFA000000)), ssnd(pcm)]),
    'aiff-ssnd-offset': aiff([comm(frames=8), ssnd(pcm, offset=8)]),
    'aiff-chunk-wraps': aiff([comm(), iff_chunk(b'APPL', b'', size=0xFFFFFFF8), ssnd(pcm)]),
    'aiff-form-size-ff': aiff([comm(frames=32), ssnd(pcm)], form_size=0xFFFFFFFF),
    'aiff-odd-last': aiff([comm(frames=32), ssnd(pcm), iff_chunk(b'ANNO', b'abc')])[:-1],
    'aiff-comm-22': aiff([iff_chunk(b'COMM', b'\0' * 22), ssnd(pcm)]),
    'aiff-no-ssnd': aiff([comm()]),
    'aifc': aiff([comm(), ssnd(pcm)], form_type=b'AIFC'),
    'short-riff': b'RIFF\x04\0\0\0WAV',
    'empty': b'',
}
for name, data in seeds.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
