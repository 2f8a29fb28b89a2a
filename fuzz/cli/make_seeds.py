#!/usr/bin/env python3
"""Writes the seed corpus of the SMF reader fuzzer: device files in the form this system
writes (header length 14 over 6 bytes), standard files, and a few damaged ones.

usage: make_seeds.py OUTPUT_FOLDER
"""
import os
import struct
import sys


def vlq(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.insert(0, (v & 0x7F) | 0x80)
        v >>= 7
    return bytes(out)


def pack7(d):
    out = b""
    for i in range(0, len(d), 7):
        g = d[i:i + 7]
        h = 0
        for k, b in enumerate(g):
            h |= ((b >> 7) & 1) << (6 - k)
        out += bytes([h]) + bytes(b & 0x7F for b in g)
    return out


def sysex(body):
    return b"\xf0" + vlq(len(body) + 1) + body + b"\xf7"


def device(group, sub, data):
    return sysex(b"\x43\x79\x06" + bytes([group, sub]) + data)


def dch(code_type, entries):
    body = b"".join(t.encode() + struct.pack(">H", len(x)) + x for t, x in entries)
    return b"Dch" + bytes([code_type]) + struct.pack(">I", len(body)) + body


def stream_blocks(flags, rate, data):
    out = b""
    for i in range(0, len(data), 3498):
        part = data[i:i + 3498]
        more = 0x20 if i + 3498 < len(data) else 0
        raw = struct.pack(">H", rate) + part
        out += b"\x00" + device(0x7F, 0x05, bytes([1, flags | more]) + pack7(raw))
    return out


def device_file(flags, rate, data, header_length=14):
    ev = b"\x00" + device(0x7D, 0x01, pack7(bytes([0, 52, 0, 0xF8, 0])))
    ev += b"\x00" + device(0x7D, 0x03, pack7(dch(0, [("ST", b"Seed"), ("CR", b"orucnv")])))
    ev += stream_blocks(flags, rate, data)
    ev += b"\x00" + device(0x7F, 0x07, b"\x01")
    ev += b"\x00\xff\x58\x04\x04\x02\x18\x08\x00\xb0\x00\x7d\x00\xb0\x20\x00\x00\xc0\x00"
    ev += b"\x00\x90\x00\x7f" + vlq(120) + b"\x90\x00\x00\x00\xff\x2f\x00"
    return (b"MThd" + struct.pack(">IHHH", header_length, 0, 1, 480) +
            b"MTrk" + struct.pack(">I", len(ev)) + ev)


def standard_file():
    t0 = b"\x00\xff\x51\x03\x07\xa1\x20\x00\xff\x03\x04name\x00\x90\x3c\x40\x60\x3e\x40"
    t0 += b"\x81\x00\x80\x3c\x00\x00\xf0\x03\x7e\x09\xf7\x00\xff\x2f\x00"
    t1 = b"\x00\xc1\x05\x10\xd1\x40\x00\xe1\x00\x40\x00\xff\x2f\x00"
    chunks = b"".join(b"MTrk" + struct.pack(">I", len(t)) + t for t in (t0, t1))
    return b"MThd" + struct.pack(">IHHH", 6, 1, 2, 96) + chunks


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    ramp = bytes((i * 37) & 0xFF for i in range(4000))
    seeds = {
        "adpcm_mono.mid": device_file(0x00, 8000, ramp[:500]),
        "adpcm_stereo.mid": device_file(0x04, 11025, ramp[:301]),
        "pcm8_two_blocks.mid": device_file(0x03, 12000, ramp),
        "pcm8_unsigned_stereo.mid": device_file(0x06, 6000, ramp[:64]),
        "standard_header.mid": device_file(0x00, 8000, ramp[:20], header_length=6),
        "standard_two_tracks.mid": standard_file(),
    }
    damaged = bytearray(seeds["adpcm_mono.mid"])
    damaged[21] ^= 0x40
    seeds["damaged_length.mid"] = bytes(damaged)
    seeds["cut.mid"] = seeds["pcm8_two_blocks.mid"][:2100]
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
