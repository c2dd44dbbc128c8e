#!/usr/bin/env python3
"""Time bmp2ztx takes to its first output over many small pictures.

usage: bmp2ztx_first_output.py [--expanded] BMP2ZTX COUNT [COUNT...]

For each COUNT, makes a fresh folder of COUNT 24-bit 8 x 8 BMP files, runs
`BMP2ZTX '*.bmp'` there (with --expanded, `BMP2ZTX *.bmp` as a shell
expands it: every name given) and prints the seconds until the first
output (its temporary file or the output itself) appears, and until the
run ends.  The
checks a run makes before it writes anything are what this measures: they
must grow with the number of pictures, not with its square.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time


def bmp(seed):
    """A 24-bit 8 x 8 picture, each one different."""
    w = h = 8
    row = w * 3  # 24 bytes: already a multiple of 4
    pixels = bytes((seed * 7 + i * 13) & 0xFF for i in range(row * h))
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def first_output(tool, count, expanded):
    work = tempfile.mkdtemp(prefix='b2z-bench-')
    try:
        for i in range(count):
            with open(os.path.join(work, 'p%05d.bmp' % i), 'wb') as f:
                f.write(bmp(i))
        start = time.monotonic()
        args = sorted(n for n in os.listdir(work)) if expanded else ['*.bmp']
        run = subprocess.Popen([tool] + args, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        first = None
        while run.poll() is None:
            if first is None and any(n.upper().endswith('.ZTX') or n.startswith('.') for n in os.listdir(work)):
                first = time.monotonic() - start
            time.sleep(0.005)
        end = time.monotonic() - start
        if first is None:
            first = end
        return first, end, run.returncode
    finally:
        shutil.rmtree(work)


def main():
    args = sys.argv[1:]
    expanded = bool(args) and args[0] == '--expanded'
    if expanded:
        args = args[1:]
    if len(args) < 2:
        sys.exit(__doc__)
    tool = os.path.abspath(args[0])
    for count in args[1:]:
        first, end, rc = first_output(tool, int(count), expanded)
        print('%6s pictures: first output after %8.3f s, run ended after %8.3f s, status %d' % (count, first, end, rc))
        sys.stdout.flush()


if __name__ == '__main__':
    main()
