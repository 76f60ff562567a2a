#!/usr/bin/env python3
"""Converts a PSF1 console font with a Unicode table (as Debian's kbd package
ships them) into a C++ table of 256 glyphs in code page 437 order.

    tools/convert_psf_font.py /usr/share/consolefonts/Uni2-VGA8.psf.gz 8 font8x8 \
        console-setup-linux "public domain" > src/platform/surface/font8x8.cpp

The last two arguments name the font's package and licence for the header.
Several fonts may be given, separated by commas: a glyph the first lacks is
taken from the next.

Bytes whose glyph the font lacks are left blank."""
import gzip
import sys

LOW = [0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
       0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
       0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC]


def cp437_code_point(byte):
    if byte < 32:
        return LOW[byte]
    if byte == 127:
        return 0x2302
    return ord(bytes([byte]).decode('cp437'))


def read_psf1(path):
    data = gzip.open(path).read() if path.endswith('.gz') else open(path, 'rb').read()
    if data[:2] != b'\x36\x04':
        sys.exit('not a PSF1 font: ' + path)
    mode, height = data[2], data[3]
    count = 512 if mode & 1 else 256
    glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
    table = {}
    if mode & 2:
        pos = 4 + count * height
        for index in range(count):
            while True:
                (u,) = (data[pos] | data[pos + 1] << 8,)
                pos += 2
                if u == 0xFFFF:
                    break
                if u == 0xFFFE:
                    continue
                table.setdefault(u, index)
    return height, glyphs, table


def main():
    paths, height_wanted, name = sys.argv[1].split(','), int(sys.argv[2]), sys.argv[3]
    fonts = [read_psf1(path) for path in paths]
    for height, _, _ in fonts:
        if height != height_wanted:
            sys.exit('font height is %d' % height)
    path = ' and '.join(p.split('/')[-1] for p in paths)
    height = height_wanted

    def glyph_of(byte):
        if byte == 0:
            return bytes(height)
        for _, glyphs, table in fonts:
            index = table.get(cp437_code_point(byte))
            if index is not None:
                return glyphs[index]
        return bytes(height)

    package = sys.argv[4] if len(sys.argv) > 4 else 'PACKAGE'
    licence = sys.argv[5] if len(sys.argv) > 5 else 'LICENCE'
    print('// Generated once by tools/convert_psf_font.py from %s of the' % path)
    print('// Debian package %s (%s). One glyph a byte in code page' % (package, licence))
    print('// 437 order, one byte a row, the leftmost pixel in the highest bit.')
    print('#include "platform/surface/%s.hpp"' % name)
    print()
    print('namespace tuneloft {')
    print()
    print('const std::uint8_t %s[256][%d] = {' % (name, height))
    for byte in range(256):
        rows = glyph_of(byte)
        print('    {%s}, // %d' % (', '.join('0x%02X' % r for r in rows), byte))
    print('};')
    print()
    print('} // namespace tuneloft')


main()
