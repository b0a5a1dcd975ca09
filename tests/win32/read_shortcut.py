#!/usr/bin/env python3
"""Reads a Windows shortcut (.lnk, the Shell Link binary format) and prints its target and icon:
    target PATH
    icon PATH,INDEX
Usage: read_shortcut.py FILE.lnk
"""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, UNICODE = 0x1, 0x2, 0x80
STRING_FLAGS = (0x4, 0x8, 0x10, 0x20, 0x40)  # name, relative path, working dir, arguments, icon

data = open(sys.argv[1], "rb").read()
if len(data) < 76 or struct.unpack_from("<I", data, 0)[0] != 76:
    sys.exit("not a shell link")
flags = struct.unpack_from("<I", data, 20)[0]
icon_index = struct.unpack_from("<i", data, 56)[0]
at = 76
if flags & HAS_ID_LIST:
    at += 2 + struct.unpack_from("<H", data, at)[0]
target = None
if flags & HAS_LINK_INFO:
    size, header, info_flags = struct.unpack_from("<III", data, at)
    if info_flags & 1:  # VolumeIDAndLocalBasePath
        base = struct.unpack_from("<I", data, at + 16)[0]
        if header >= 0x24:
            start = end = at + struct.unpack_from("<I", data, at + 28)[0]
            while data[end:end + 2] != b"\0\0":
                end += 2
            target = data[start:end].decode("utf-16-le")
        else:
            end = data.index(b"\0", at + base)
            target = data[at + base:end].decode("mbcs" if sys.platform == "win32" else "gbk")
    at += size
strings = {}
wide = flags & UNICODE
for flag in STRING_FLAGS:
    if flags & flag:
        count = struct.unpack_from("<H", data, at)[0]
        length = count * (2 if wide else 1)
        raw = data[at + 2:at + 2 + length]
        # Wine counts the terminating zero too; Windows does not.
        strings[flag] = raw.decode("utf-16-le" if wide else "gbk").rstrip("\0")
        at += 2 + length
print(f"target {target}")
print(f"icon {strings.get(0x40)},{icon_index}")
