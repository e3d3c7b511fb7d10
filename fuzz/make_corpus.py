#!/usr/bin/env python3
"""Writes the fuzz targets' starting inputs into corpus/<target>/, one file a case, named after it.

Each input follows the layout its target's header comment gives. Run it again after changing a layout;
what the fuzzer finds on its own stays in its own working folder (see fuzz/run.sh)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, cases):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    for name, data in cases.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


def wide(text):
    return text.encode('utf-16-le', 'surrogatepass')


# ---- Numbers: the text, one character a byte; FF FE then UTF-16 ----
numbers = {
    'decimal': b'42', 'leading-blanks': b'  42', 'minus': b'-7', 'plus': b'+5', 'minus-zero': b'-0',
    'leading-zeros': b'0000000000000000000042', 'largest': b'2147483647', 'one-past-largest': b'2147483648',
    'smallest': b'-2147483648', 'one-past-smallest': b'-2147483649', 'smallest-with-zeros': b'-0002147483648',
    'dollar': b'$1f', 'x': b'x1F', 'capital-x': b'X1f', '0x': b'0x1f', '0X': b'0X1F', 'all-ones': b'$FFFFFFFF',
    'top-bit': b'$80000000', 'hex-too-large': b'$100000000', 'hex-zeros-past-8': b'0x00000000FFFFFFFF',
    'trailing-blank': b'42 ', 'empty': b'', 'minus-alone': b'-', 'dollar-alone': b'$', '0x-alone': b'0x',
    'sign-before-prefix': b'-$1F', 'two-prefixes': b'$0x1', 'zeros-then-x': b'00x1', 'tab': b'\t42',
    'no-break-space': b'\xa042', 'nul-inside': b'4\x002', 'far-too-large': b'99999999999999999999999',
    'fullwidth-digits': b'\xff\xfe' + wide('\uff14\uff12'), 'arabic-indic-digits': b'\xff\xfe' + wide('\u0664\u0662'),
    'fullwidth-hex-letter': b'\xff\xfe' + wide('$\uff21'),
}
write('fuzz_numbers', numbers)

# ---- Search entry: choices (1 "text", 2 UTF-16), then the entry ----
search = {
    'hexa-separators': b'\x00de ad-BE:ef', 'hexa-odd-count': b'\x00abc', 'hexa-0x-dropped': b'\x000x1F',
    'hexa-dollar': b'\x00$1F', 'hexa-no-digit': b'\x00zz', 'hexa-minus': b'\x00-', 'hexa-T-text': b'\x00Thello',
    'hexa-t-text': b'\x00thello', 'hexa-blank-then-T': b'\x00 Thello', 'hexa-T-alone': b'\x00T', 'hexa-t-alone': b'\x00t',
    'text': b'\x01hello', 'text-with-T': b'\x01Thello', 'text-latin1': b'\x01\xe9t\xe9 \xff',
    'text-empty': b'\x01', 'hexa-empty': b'\x00',
    'text-windows-1252': b'\x03' + wide('\u20ac\u0160\u0178\u0152\u2122'),
    'text-outside-code-page': b'\x03' + wide('\u0081\u0100\u4e2d\U0001F600\ud800x\udc00'),
    'hexa-unicode-letters': b'\x02' + wide('\u0130\u212a\uff21\u00e9ab'),
    'hexa-longest': b'\x00' + b'0123456789abcdef' * 15 + b'0123456789abcde',
    'text-longest': b'\x01' + b'x' * 255,
}
write('fuzz_search_entry', search)


# ---- FindPattern: choices, length, start, end (signed 16), piece offset (16), padding, [pattern], data ----
IGNORE, PIECE, CHANGE_CASE, SMALL, END_FAR, START_FAR = 1, 2, 4, 8, 16, 32


def find(choices, length, start, end, data, pattern=b'', piece_at=0, padding=0):
    return struct.pack('<BBhhHB', choices, length, start, end, piece_at, padding) + pattern + data


text = b'The quick brown fox jumps over the lazy dog. ' * 8
find_cases = {
    'exact-found': find(0, 3, 0, 32767, text, b'fox'),
    'exact-last-bytes': find(0, 4, 0, 32767, text, text[-4:]),
    'exact-not-past-end': find(0, 4, 0, 100, text, b'lazy'),
    'before-start-not-found': find(0, 3, 300, 32767, text[:310], b'The'),
    'ignore-case-letters': find(IGNORE, 5, 0, 32767, text, b'QUICK'),
    'ignore-case-1252': find(IGNORE, 4, 0, 32767, b'x' * 70 + b'\xff\x9a\x9c\xfe' + b'y' * 60, b'\x9f\x8a\x8c\xde'),
    'times-and-divide': find(IGNORE, 2, 0, 32767, b'\xf7' * 40 + b'\xd7\xd7', b'\xd7\xd7'),
    'sharp-s': find(IGNORE, 2, 0, 32767, b'S' * 50 + b'\xdf\xdf', b'\xdf\xdf'),
    'long-piece-near-end': find(PIECE, 200, 0, 32767, bytes(range(256)) * 3, piece_at=500),
    'piece-case-changed': find(IGNORE | PIECE | CHANGE_CASE, 40, 0, 32767, text, piece_at=200),
    'small-alphabet': find(IGNORE | SMALL, 6, 3, 32767, bytes((i * 7) % 16 for i in range(600)), bytes(range(6))),
    'small-alphabet-exact': find(SMALL | PIECE, 9, 0, 32767, bytes((i * 5 + i // 7) % 16 for i in range(400)), piece_at=123),
    'start-below-end-past': find(START_FAR | END_FAR, 2, 5, 0, b'ab' * 200, b'ba'),
    'one-byte': find(0, 1, 17, 18, b'\x00' * 17 + b'\x01\x01', b'\x01'),
    'pattern-longer-than-data': find(0, 40, 0, 32767, b'z' * 30, b'z' * 40),
    'length-zero': find(0, 0, 0, 32767, b'abc'),
    'empty-data': find(0, 2, 0, 32767, b'', b'ab'),
    'end-before-start': find(0, 1, 50, 10, b'q' * 100, b'q'),
    'padded': find(PIECE, 33, 0, 32767, bytes(range(200)), piece_at=160, padding=13),
}
write('fuzz_find_pattern', find_cases)


# ---- Byte model: size (16), content byte, then steps (code & 7 the step, code >> 3 its choices) ----
def overwrite(offset, data, merge=False, same=False):
    count = struct.pack('<B', len(data)) if len(data) <= 16 else struct.pack('<BH', 17, len(data))
    return bytes([0 | (merge << 3) | (same << 4)]) + struct.pack('<H', offset + 2) + count + data


def typing(delta, two=False):   # delta -1 .. 2 from the last overwrite's start
    return bytes([3 | ((delta + 1) | (two << 2)) << 3]) + (b'\x55\xaa' if two else b'\x55')


UNDO, REDO = b'\x04', b'\x05'


def save(backup=False, other=False):
    return bytes([6 | (backup | other << 1) << 3])


def load(other=False):
    return bytes([7 | other << 3])


def model(size, seed, *steps):
    return struct.pack('<HB', size, seed) + b''.join(steps)


model_cases = {
    'edit-save-backup': model(64, 2, overwrite(10, b'\x01\x02\x03'), save(True), overwrite(11, b'\x09'), save(True)),
    'undo-to-saved': model(32, 4, overwrite(1, b'ab'), save(), overwrite(5, b'cd'), UNDO, UNDO, REDO, REDO),
    'branch-after-save': model(48, 6, overwrite(0, b'x'), overwrite(8, b'y'), save(True), UNDO, UNDO,
                               overwrite(20, b'zz'), UNDO, UNDO, overwrite(30, b'w'), save(True)),
    'typing-run': model(40, 8, overwrite(4, b'\x12', merge=True), typing(0), typing(1), typing(2, True), UNDO, REDO),
    'typing-over-save': model(40, 8, overwrite(4, b'\x12', merge=True), save(), typing(0), typing(1), UNDO),
    'same-bytes': model(20, 10, overwrite(3, b'\x00\x00\x00\x00', same=True), save(True)),
    'out-of-range': model(16, 12, overwrite(15, b'ab'), overwrite(-2, b'a'), overwrite(16, b'a'), overwrite(0, b'')),
    'save-other-name': model(24, 14, overwrite(2, b'q'), save(True, True), overwrite(3, b'r'), save(True),
                             load(True), UNDO, overwrite(0, b's'), save(True, True)),
    'reload': model(24, 1, overwrite(2, b'q'), load(), UNDO, overwrite(5, b't'), save(True), load()),
    'missing-file': model(8, 3, load(True), overwrite(1, b'z'), save(True)),
    'empty-file': model(0, 0, overwrite(0, b'a'), UNDO, save(True), load()),
    'whole-file': model(600, 5, overwrite(0, bytes(range(256)) + bytes(range(256)) + bytes(88)), UNDO, REDO, save(True)),
}
write('fuzz_byte_model', model_cases)
