"""The Python module against the command line: same bytes, alignment objects, errors, threads.

Run by CTest (python_module) with PYTHONPATH at the built module and DRAV_BINARY naming the
command line built beside it.
"""
import os
import random
import subprocess
import threading

import pytest

import drav

BINARY = os.environ.get("DRAV_BINARY", "drav")


def related_pair(tmp_path):
    rng = random.Random(26)
    a = "".join(rng.choice("ACGT") for _ in range(15000))
    b = list(a[1000:11000])
    for i in range(0, len(b), 9):
        b[i] = rng.choice("ACGT")
    b = "".join(b)
    rc = b[::-1].translate(str.maketrans("ACGT", "TGCA"))
    first = [("t1 first record", a)]
    second = [("q1", b), ("q2", rc[:4000])]
    paths = []
    for name, records in (("first.fa", first), ("second.fa", second)):
        path = tmp_path / name
        path.write_text("".join(f">{n}\n{s}\n" for n, s in records))
        paths.append(str(path))
    return first, second, paths[0], paths[1]


def command_line(*args):
    """What `drav ARGS` writes on standard output (named drav, as SAM and BAM headers show)."""
    return subprocess.run(["drav", *args], executable=BINARY, check=True,
                          capture_output=True).stdout


@pytest.fixture(scope="module")
def pair(tmp_path_factory):
    return related_pair(tmp_path_factory.mktemp("pair"))


def test_bytes_are_the_command_lines(pair):
    first, second, first_path, second_path = pair
    index = drav.Index(first_path)
    hits = index.search(second_path, format="paf", threads=2)
    assert hits.to_paf().encode() == command_line("-d", "paf", first_path, second_path)
    for fmt, args in (("3", ["-d", "3", "-r", "0"]), ("psl", ["-d", "psl", "-r", "0"]),
                      ("bam", ["-d", "bam", "-r", "0"])):
        wanted = command_line(*args, first_path, second_path)
        assert index.search(second_path, reverse=0).to_format(fmt) == wanted, fmt
    # Options without a keyword of their own pass as command-line arguments.
    wanted = command_line("-d", "3", "-X", "20", first_path, second_path)
    assert index.search(second_path, extra=["-X", "20"]).to_format("3") == wanted
    # Records in memory (pairs or a dict) give the bytes of the files that hold them.
    assert drav.Index(first).search(second).to_paf() == hits.to_paf()
    assert drav.Index(dict(first)).search(dict(second)).to_paf() == hits.to_paf()


def test_alignment_objects(pair):
    _, _, first_path, second_path = pair
    hits = drav.Index(first_path, format="paf").search(second_path)
    lines = hits.to_paf().splitlines()
    assert len(hits) == len(lines) > 1
    assert {a.strand for a in hits} == {"+", "-"}
    for a, line in zip(hits, lines):
        f = line.split("\t")
        assert (a.query, a.query_length, a.query_start, a.query_end, a.strand) == \
            (f[0], int(f[1]), int(f[2]), int(f[3]), f[4])
        assert (a.target, a.target_length, a.target_start, a.target_end) == \
            (f[5], int(f[6]), int(f[7]), int(f[8]))
        assert (a.identical, a.columns, a.score) == (int(f[9]), int(f[10]), int(f[13][5:]))
        assert f"{a.evalue:.3g}" == f[14][5:] and "cg:Z:" + a.cigar == f[16]
        assert a.identity == pytest.approx(a.identical / a.columns)
    assert hits[-1].cigar == hits[len(hits) - 1].cigar
    with pytest.raises(IndexError):
        hits[len(hits)]


def test_errors_reach_the_caller_and_the_next_search_works(pair, tmp_path):
    _, _, first_path, second_path = pair
    index = drav.Index(first_path, format="3")
    good = index.search(second_path).to_format("3")
    bad = tmp_path / "bad.fa"
    bad.write_text(">s\nAC#x\n")
    cli = subprocess.run([BINARY, "-X", "101", first_path, second_path], capture_output=True)
    with pytest.raises(drav.Error) as refused:
        index.search(str(bad))
    assert "invalid header char '#'" in str(refused.value) and refused.value.status == 1
    with pytest.raises(drav.Error) as ranged:
        index.search(second_path, xdrop=101)
    assert ranged.value.text.encode() == cli.stderr and cli.returncode == 1
    with pytest.raises(TypeError):
        index.search(second_path, no_such_option=1)
    with pytest.raises(drav.Error):
        drav.Index(str(tmp_path / "missing.fa"))
    assert index.search(second_path).to_format("3") == good


def test_threads_share_one_index(pair):
    first, second, _, second_path = pair
    index = drav.Index(first, format="psl")
    alone = index.search(second_path).to_format("psl")
    results = [None] * 6

    def search(i):
        results[i] = index.search(second if i % 2 else second_path).to_format("psl")

    threads = [threading.Thread(target=search, args=(i,)) for i in range(len(results))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [alone] * len(results)
