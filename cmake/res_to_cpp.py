#!/usr/bin/env python3
"""Turns a compiled resource script (.res) into C++ data: one Marrowstone::Resources::Image.

  res_to_cpp.py INPUT.res OUTPUT.cpp SYMBOL SCRIPT_NAME [--register]

SYMBOL is the name of the image (extern const Marrowstone::Resources::Image SYMBOL). With
--register the file also adds the image to the Win32 layer's resources at start-up.
"""
import struct
import sys


def read_key(data, pos):
    first = struct.unpack_from('<H', data, pos)[0]
    if first == 0xFFFF:
        return ('id', struct.unpack_from('<H', data, pos + 2)[0]), pos + 4
    chars = []
    while True:
        c = struct.unpack_from('<H', data, pos)[0]
        pos += 2
        if c == 0:
            break
        chars.append(c)
    return ('text', chars), pos


def parse(data):
    pos = 0
    entries = []
    while pos + 8 <= len(data):
        data_size, header_size = struct.unpack_from('<II', data, pos)
        if header_size < 8 or pos + header_size + data_size > len(data):
            raise SystemExit('res_to_cpp: malformed resource file at offset %d' % pos)
        rtype, p = read_key(data, pos + 8)
        name, p = read_key(data, p)
        p = (p + 3) & ~3
        _version, _flags, language = struct.unpack_from('<IHH', data, p)
        body = data[pos + header_size:pos + header_size + data_size]
        if not (rtype == ('id', 0) and name == ('id', 0) and data_size == 0):
            entries.append((rtype, name, language, body))
        pos = (pos + header_size + data_size + 3) & ~3
    return entries


def key_code(key, label):
    kind, value = key
    if kind == 'id':
        return '{nullptr, %d}' % value, ''
    upper = [c - 32 if 0x61 <= c <= 0x7A else c for c in value]
    text = ', '.join('0x%04X' % c for c in upper + [0])
    return '{%s, 0}' % label, 'const char16_t %s[] = {%s};\n' % (label, text)


def main():
    source, output, symbol, script = sys.argv[1:5]
    register = '--register' in sys.argv[5:]
    entries = parse(open(source, 'rb').read())
    out = ['// Generated from %s by res_to_cpp.py: do not edit.\n' % script,
           '#include "Platform/ResourceImage.h"\n\n',
           'namespace {\n']
    rows = []
    for i, (rtype, name, language, body) in enumerate(entries):
        tcode, tdecl = key_code(rtype, 'type%d' % i)
        ncode, ndecl = key_code(name, 'name%d' % i)
        out.append(tdecl + ndecl)
        out.append('const unsigned char data%d[] = {' % i)
        for j in range(0, len(body), 20):
            out.append('\n  ' + ','.join(str(b) for b in body[j:j + 20]) + ',')
        if not body:
            out.append('0')
        out.append('\n};\n')
        rows.append('  {%s, %s, 0x%04X, data%d, %d},\n' % (tcode, ncode, language, i, len(body)))
    out.append('const Marrowstone::Resources::Entry entries[] = {\n')
    out.extend(rows)
    out.append('};\n}  // namespace\n\n')
    out.append('extern const Marrowstone::Resources::Image %s;\n' % symbol)
    out.append('const Marrowstone::Resources::Image %s = {"%s", entries, %d};\n'
               % (symbol, script, len(entries)))
    if register:
        out.append('namespace {\n[[maybe_unused]] const bool registered = '
                   'Platform::Posix::RegisterResourceImage(&%s);\n}  // namespace\n' % symbol)
    with open(output, 'w') as f:
        f.write(''.join(out))


if __name__ == '__main__':
    main()
