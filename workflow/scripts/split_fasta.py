#!/usr/bin/env python3
"""Cuts a FASTA file (plain or gzip) into shards of whole records for a sharded drav run.

    split_fasta.py INPUT SHARD_LETTERS OUTDIR

writes OUTDIR/shard0000.fa, ... and OUTDIR/manifest.tsv with one line per shard:
    <file name> <index of its first record in the whole input> <records> <letters>
    <letters of its longest record>
and a last line "total <records of the whole input>" (the letters size the jobs' memory).

Records are counted as drav's loader counts them: a record starts at a line whose first byte is
'>', '#' or ':' and holds at least one sequence letter; records without letters number nothing
and travel with their neighbours. Letters before the first header count in the composition
only, which the shards receive from `drav -U`, so they are left out. A record longer than the
shard size is a shard of its own. The input is streamed: it may exceed one drav run's limit.
"""
import gzip
import os
import re
import sys

LETTERS = frozenset(b"ACGTRYNUKWSMVHDBacgtrynukwsmvhdb")
OTHERS = bytes(b for b in range(256) if b not in LETTERS)
HEADER = frozenset(b">#:")
# Lines end at '\n' or '\r', as for the loader.
LINE = re.compile(rb"[^\r\n]*(?:\r\n|\r|\n)?")


def open_input(name):
    with open(name, "rb") as f:
        magic = f.read(2)
    return gzip.open(name, "rb") if magic == b"\x1f\x8b" else open(name, "rb")


def records(stream):
    """Yields (preamble, header and lines as bytes, letters) per record; the first item may be
    the text before the first header, with preamble True."""
    buf = []
    letters = 0
    preamble = True
    pending = b""
    while True:
        block = stream.read(1 << 20)
        data = pending + block
        if not block:
            lines = [m.group(0) for m in LINE.finditer(data) if m.group(0)]
            pending = b""
        else:
            lines = [m.group(0) for m in LINE.finditer(data) if m.group(0)]
            # Keep a possibly unfinished last line (or a lone '\r' that may precede '\n').
            if lines and (not lines[-1].endswith((b"\n", b"\r")) or lines[-1].endswith(b"\r")):
                pending = lines.pop()
            else:
                pending = b""
        for line in lines:
            if line[0] in HEADER:
                if buf or not preamble:
                    yield preamble, b"".join(buf), letters
                buf = [line]
                letters = 0
                preamble = False
            else:
                buf.append(line)
                letters += len(line.translate(None, OTHERS))
        if not block:
            break
    if buf or not preamble:
        yield preamble, b"".join(buf), letters


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: split_fasta.py INPUT SHARD_LETTERS OUTDIR")
    name, shard_letters, outdir = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if shard_letters < 1:
        sys.exit("split_fasta.py: the shard size must be at least 1 letter")
    os.makedirs(outdir, exist_ok=True)
    shards = []  # [file name, first record, records, letters, longest record]
    out = None
    size = 0
    index = 0
    held = []  # letterless records before the first shard
    preamble_text = b""
    with open_input(name) as stream:
        for preamble, text, letters in records(stream):
            if preamble:
                preamble_text = text
                continue
            if letters == 0:
                if out:
                    out.write(text)
                else:
                    held.append(text)
                continue
            if out is None or size + letters > shard_letters:
                if out:
                    out.close()
                shard = "shard%04d.fa" % len(shards)
                shards.append([shard, index, 0, 0, 0])
                out = open(os.path.join(outdir, shard), "wb")
                out.write(b"".join(held))
                held = []
                size = 0
            out.write(text)
            size += letters
            shards[-1][2] += 1
            shards[-1][3] += letters
            shards[-1][4] = max(shards[-1][4], letters)
            index += 1
    if out:
        out.close()
    else:
        # No record holds a letter: the loader reads the whole file as one record.
        text = preamble_text + b"".join(held)
        letters = len(text.translate(None, OTHERS))
        shards.append(["shard0000.fa", 0, 1, letters, letters])
        with open(os.path.join(outdir, "shard0000.fa"), "wb") as f:
            f.write(text)
        index = 1
    with open(os.path.join(outdir, "manifest.tsv"), "w") as m:
        for shard in shards:
            m.write("%s\t%d\t%d\t%d\t%d\n" % tuple(shard))
        m.write("total\t%d\n" % index)


if __name__ == "__main__":
    main()
