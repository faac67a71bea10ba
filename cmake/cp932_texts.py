#!/usr/bin/env python3
"""Turns a UTF-8 table of texts into a C++ header of CP932 byte strings.

Every byte outside printable ASCII is written as an octal escape, so the header is plain ASCII
and every compiler produces exactly the CP932 bytes, whatever its execution character set.
"""
import re
import sys


def unescape(text: str) -> str:
    return re.sub(r'\\(.)', lambda m: {'n': '\n', 't': '\t', '\\': '\\', '"': '"', 'r': '\r',
                                        '0': '\0'}.get(m.group(1), '\\' + m.group(1)), text)


def literal(data: bytes) -> str:
    out = []
    for b in data:
        if 0x20 <= b < 0x7F and b not in (0x22, 0x5C, 0x3F):
            out.append(chr(b))
        else:
            out.append('\\%03o' % b)  # octal escapes stop after three digits
    return '"' + ''.join(out) + '"'


def main() -> int:
    src, dst, namespace = sys.argv[1:4]
    lines = []
    with open(src, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip('\r\n')
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            if line.startswith('@namespace '):
                namespace = line.split(None, 1)[1].strip()
                continue
            m = re.match(r'\s*([A-Za-z_][A-Za-z0-9_]*)\s*=\s?(.*)$', line)
            if not m:
                sys.exit('%s:%d: expected NAME = text' % (src, number))
            name, text = m.group(1), unescape(m.group(2))
            try:
                data = text.encode('cp932')
            except UnicodeEncodeError as e:
                sys.exit('%s:%d: not representable in CP932: %s' % (src, number, e))
            lines.append('// %s\ninline constexpr char %s[] = %s;' % (m.group(2), name, literal(data)))
    body = '\n'.join(lines)
    parts = namespace.split('::') if namespace else []
    opening = ''.join('namespace %s {\n' % p for p in parts)
    closing = ''.join('}  // namespace %s\n' % p for p in reversed(parts))
    text = '// Generated from %s; do not edit.\n#pragma once\n\n%s%s\n%s' % (
        src.split('/')[-1], opening, body, closing)
    try:
        with open(dst, encoding='utf-8') as f:
            if f.read() == text:
                return 0
    except OSError:
        pass
    import os
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    with open(dst, 'w', encoding='utf-8') as f:
        f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
