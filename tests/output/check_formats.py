#!/usr/bin/python3
"""Reads drav's standard formats with the field's own tools and checks them base by base.

  check_formats.py FORMAT OUTPUT FIRST.fa SECOND.fa [SAM]   one format (SAM: the same run in
                                                             sam, compared with a bam OUTPUT)
  check_formats.py agree FIRST.fa SECOND.fa D2 FORMAT=FILE...  the coordinates of every format
                                                             equal those of -d 2
Exit status 0 when every check passes, 1 on the first failure, 77 when a reader is missing
(the first output line then names it). The first file is the target, the second the query.
"""
import collections
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import warnings

warnings.simplefilter("ignore")  # Biopython's deprecation notes on modules not used here

SKIP = 77
LETTERS = set("ACGTRYNUKWSMVHDBacgtrynukwsmvhdb")
COMPLEMENT = str.maketrans("ACGTURYKMSWBDHVNacgturykmswbdhvn", "TGCAAYRMKSWVHDBNtgcaayrmkswvhdbn")


class Failure(Exception):
    pass


def need(ok, message):
    if not ok:
        raise Failure(message)


def skip(message):
    print(message)
    sys.exit(SKIP)


def tool(name):
    if shutil.which(name) is None:
        skip(f"{name} not found: install Debian's package for it (scripts/install-deps.sh test)")
    return name


def biopython():
    try:
        import Bio  # noqa: F401
    except ImportError:
        skip("Biopython not found for /usr/bin/python3: install Debian's python3-biopython")


def run(args, stdin=None):
    r = subprocess.run(args, input=stdin, capture_output=True)
    need(r.returncode == 0, f"{' '.join(args)} failed ({r.returncode}): {r.stderr.decode()[:500]}")
    return r.stdout.decode()


def read_fasta(path):
    """Records as drav reads them: identifier (header up to the first blank), letters kept."""
    opener = gzip.open if path.endswith(".gz") else open
    records, order, name, parts = {}, [], None, []
    with opener(path, "rt") as f:
        for line in f:
            if line[:1] in (">", "#", ":"):
                if name is not None:
                    records[name] = "".join(parts)
                header = line[1:].rstrip("\n")
                name = header.split()[0] if header.split() else header
                full = re.sub(r"[ \t]", "_", header)
                order.append((name, full))
                parts = []
            else:
                parts.append("".join(c for c in line if c in LETTERS))
    if name is not None:
        records[name] = "".join(parts)
    return records, order


def revcomp(s):
    return s.translate(COMPLEMENT)[::-1]


def same(x, y):
    x, y = x.upper().replace("U", "T"), y.upper().replace("U", "T")
    return x == y and x != "N"


def column_class(t, q):
    """PSL's partition of an aligned pair."""
    if t in "Nn" or q in "Nn":
        return "n"
    if not same(t, q):
        return "mismatch"
    return "rep" if t.islower() or q.islower() else "match"


def cigar_ops(cigar):
    ops = re.findall(r"(\d+)([MIDNSHP=X])", cigar)
    need("".join(n + o for n, o in ops) == cigar, f"bad CIGAR {cigar[:80]}")
    return [(int(n), o) for n, o in ops]


def check_columns(ops, target, t_begin, query_aligned, where):
    """'=' and 'X' against the bases: query_aligned is the query on the strand aligned."""
    t, q = t_begin, 0
    counts = collections.Counter()
    for n, op in ops:
        if op in "=XM":
            for i in range(n):
                a, b = target[t + i], query_aligned[q + i]
                if op != "M":
                    need((op == "=") == same(a, b), f"{where}: {op} at target {t + i}: {a}/{b}")
                counts["X" if not same(a, b) else "="] += 1
            t += n
            q += n
        elif op == "D":
            t += n
            counts["D"] += n
        elif op == "I":
            q += n
            counts["I"] += n
    need(q == len(query_aligned), f"{where}: CIGAR covers {q} query bases of {len(query_aligned)}")
    return t, counts


class Inputs:
    def __init__(self, first, second):
        self.target, self.target_order = read_fasta(first)
        self.query, self.query_order = read_fasta(second)
        self.first = first

    def query_part(self, name, begin, end, strand):
        s = self.query[name][begin:end]
        return revcomp(s) if strand == "-" else s


# ---- One format each: the reader runs, then every record is checked against the sequences.
# Each returns the alignments as (target, query, t_begin, t_end, q_begin, q_end, strand),
# 0-based, ends exclusive, forward strands.

def check_paf(path, inp):
    hits, primaries = [], collections.Counter()
    for line in open(path):
        f = line.rstrip("\n").split("\t")
        need(len(f) >= 12, f"PAF line with {len(f)} columns")
        qn, ql, qb, qe, strand, tn, tl, tb, te, nmatch, alen, mapq = f[:12]
        ql, qb, qe, tl, tb, te, nmatch, alen = map(int, (ql, qb, qe, tl, tb, te, nmatch, alen))
        tags = dict((t[:2], t[5:]) for t in f[12:])
        need(ql == len(inp.query[qn]) and tl == len(inp.target[tn]), "PAF sequence lengths")
        need(0 <= qb < qe <= ql and 0 <= tb < te <= tl, "PAF intervals")
        need(mapq == "255" and strand in "+-", "PAF mapq or strand")
        for t in ("NM", "AS", "ev", "bs", "cg"):
            need(t in tags, f"PAF tag {t} missing")
        ops = cigar_ops(tags["cg"])
        t_end, c = check_columns(ops, inp.target[tn], tb, inp.query_part(qn, qb, qe, strand), "PAF")
        need(t_end == te, "PAF CIGAR target length")
        need(c["="] == nmatch and sum(c.values()) == alen, "PAF columns 10 and 11")
        need(int(tags["NM"]) == c["X"] + c["I"] + c["D"], "PAF NM")
        float(tags["ev"]), float(tags["bs"])
        need(tags.get("tp") in ("P", "S"), "PAF tp tag")
        check_cs(tags.get("cs", ""), inp.target[tn][tb:te], inp.query_part(qn, qb, qe, strand))
        primaries[qn] += tags["tp"] == "P"
        hits.append((tn, qn, tb, te, qb, qe, strand))
    need(all(n >= 1 for n in primaries.values()), "a PAF query record without a tp:A:P line")
    return hits


def check_cs(cs, target, query):
    """minimap2's short cs form rebuilds both aligned stretches (query on the target's strand)."""
    t, q, ti, qi = [], [], 0, 0
    for op, arg in re.findall(r"([:*+-])([0-9]+|[a-z]+)", cs):
        if op == ":":
            n = int(arg)
            t.append(target[ti:ti + n])
            q.append(query[qi:qi + n])
            ti, qi = ti + n, qi + n
        elif op == "*":
            need(len(arg) == 2, f"cs substitution {arg}")
            t.append(arg[0])
            q.append(arg[1])
            ti, qi = ti + 1, qi + 1
        elif op == "+":
            q.append(arg)
            qi += len(arg)
        else:
            t.append(arg)
            ti += len(arg)
    need("".join(t).lower() == target.lower(), "PAF cs: target bases")
    need("".join(q).lower() == query.lower(), "PAF cs: query bases")


def sam_hits(text, inp):
    hits, primaries = [], collections.Counter()
    names = [n for n, _ in inp.target_order]
    sq = re.findall(r"^@SQ\tSN:(\S+)\tLN:(\d+)$", text, re.M)
    need([s[0] for s in sq] == names, "SAM @SQ names")
    need([int(s[1]) for s in sq] == [len(inp.target[n]) for n in names], "SAM @SQ lengths")
    need(re.search(r"^@HD\tVN:", text, re.M) and re.search(r"^@PG\tID:drav\t.*CL:", text, re.M),
         "SAM @HD or @PG")
    for line in text.splitlines():
        if line.startswith("@"):
            continue
        f = line.split("\t")
        qn, flag, rn, pos = f[0], int(f[1]), f[2], int(f[3]) - 1
        ops = cigar_ops(f[5])
        strand = "-" if flag & 16 else "+"
        primary = not flag & (256 | 2048)
        clip = "S" if primary else "H"  # primaries hold the whole read
        need(all(o[1] == clip for o in ops if o[1] in "SH"), "SAM clips: S on primaries, else H")
        lead = ops[0][0] if ops[0][1] == clip else 0
        trail = ops[-1][0] if ops[-1][1] == clip else 0
        core = [o for o in ops if o[1] not in "SH"]
        qlen = len(inp.query[qn])
        aligned = qlen - lead - trail
        qb = trail if strand == "-" else lead
        if primary:
            need(f[9] == inp.query_part(qn, 0, qlen, strand).upper().replace("U", "T"),
                 f"SAM SEQ of the primary line of {qn}")
        else:
            need(len(f[9]) == aligned, "SAM SEQ length and hard clips")
        bases = inp.query_part(qn, qb, qb + aligned, strand)
        shown = f[9][lead:lead + aligned] if primary else f[9]
        need(shown == bases.upper().replace("U", "T"), f"SAM SEQ of {qn}")
        t_end, c = check_columns(core, inp.target[rn], pos, bases, "SAM")
        tags = dict((t[:2], t[5:]) for t in f[11:])
        need(int(tags["NM"]) == c["X"] + c["I"] + c["D"], "SAM NM")
        for t in ("AS", "ev", "bs"):
            need(t in tags, f"SAM tag {t} missing")
        if not flag & (256 | 2048):
            primaries[qn] += 1
        hits.append((rn, qn, pos, t_end, qb, qb + aligned, strand))
    need(all(n == 1 for n in primaries.values()), "more than one primary line for a read")
    need(set(primaries) == {h[1] for h in hits}, "a read without a primary line")
    return hits


def check_sam(path, inp, work):
    tool("samtools")
    text = open(path).read()
    hits = sam_hits(text, inp)
    bam = os.path.join(work, "a.bam")
    run(["samtools", "view", "-b", "-o", bam, path])
    run(["samtools", "quickcheck", bam])
    check_sorted_index(bam, work, len(hits))
    ref = os.path.join(work, "target.fa")
    with open(ref, "w") as f:
        for name, _ in inp.target_order:
            f.write(f">{name}\n{inp.target[name]}\n")
    run(["samtools", "faidx", ref])
    r = subprocess.run(["samtools", "calmd", path, ref], capture_output=True)
    need(r.returncode == 0, f"samtools calmd failed: {r.stderr.decode()[:300]}")
    need(r.stderr.decode().strip() == "", f"samtools calmd: {r.stderr.decode()[:300]}")
    return hits


def check_sorted_index(bam, work, count):
    sorted_bam = os.path.join(work, "sorted.bam")
    run(["samtools", "sort", "-o", sorted_bam, bam])
    run(["samtools", "index", sorted_bam])
    need(len(run(["samtools", "view", sorted_bam]).splitlines()) == count, "sorted BAM records")
    run(["samtools", "idxstats", sorted_bam])


def check_bam(path, inp, work, sam_path):
    tool("samtools")
    run(["samtools", "quickcheck", "-v", path])
    text = run(["samtools", "view", "-h", "--no-PG", path])
    def body(t):  # @PG holds the command line, which names the format
        return [l for l in t.splitlines() if not l.startswith("@PG")]
    need(body(text) == body(open(sam_path).read()), "BAM decodes to other lines than the SAM")
    hits = sam_hits(text, inp)
    check_sorted_index(path, work, len(hits))
    return hits


def check_maf(path, inp, work):
    biopython()
    from Bio import Align, AlignIO
    blocks = []
    lines = open(path).read().split("\n")
    need(lines[0].startswith("##maf version=1"), "MAF header line")
    rows = [l.split() for l in lines if l.startswith("s ")]
    need(len(rows) % 2 == 0, "MAF blocks of two rows")
    hits = []
    for t, q in zip(rows[::2], rows[1::2]):
        _, tn, tb, tsz, tstrand, tl, trow = t
        _, qn, qb, qsz, qstrand, ql, qrow = q
        tb, tsz, tl, qb, qsz, ql = map(int, (tb, tsz, tl, qb, qsz, ql))
        need(tstrand == "+" and tl == len(inp.target[tn]) and ql == len(inp.query[qn]),
             "MAF target strand or sizes")
        need(len(trow) == len(qrow), "MAF rows of unequal length")
        need(trow.replace("-", "") == inp.target[tn][tb:tb + tsz], f"MAF target row of {tn}")
        qf = ql - qb - qsz if qstrand == "-" else qb  # MAF counts '-' starts on that strand
        need(qrow.replace("-", "") == inp.query_part(qn, qf, qf + qsz, qstrand), "MAF query row")
        hits.append((tn, qn, tb, tb + tsz, qf, qf + qsz, qstrand))
    n = sum(1 for _ in AlignIO.parse(path, "maf"))
    need(n == len(hits), f"AlignIO read {n} MAF blocks of {len(hits)}")
    n = 0
    for a in Align.parse(path, "maf"):
        h = hits[n]
        need(a.sequences[0].id == h[0] and a.sequences[1].id == h[1], "Bio.Align MAF names")
        need(a.coordinates[0][0] == h[2] and a.coordinates[0][-1] == h[3], "Bio.Align MAF target")
        n += 1
    need(n == len(hits), f"Bio.Align read {n} MAF blocks of {len(hits)}")
    tool("maf-convert")
    for fmt in ("psl", "sam", "blasttab"):
        out = run(["maf-convert", fmt, path])
        body = [l for l in out.splitlines() if l and not l.startswith("@") and not l.startswith("#")]
        need(len(body) == len(hits), f"maf-convert {fmt}: {len(body)} lines for {len(hits)} blocks")
    return hits


def blast_rows(path, inp):
    hits = []
    for line in open(path):
        if line.startswith("#"):
            continue
        f = line.rstrip("\n").split("\t")
        need(len(f) == 12, "BLAST row of other than 12 columns")
        qn, sn = f[0], f[1]
        qs, qe, ss, se = map(int, f[6:10])
        need(qs <= qe, "BLAST q. start after q. end")
        strand = "-" if ss > se else "+"
        tb, te = min(ss, se) - 1, max(ss, se)
        need(te <= len(inp.target[sn]) and qe <= len(inp.query[qn]), "BLAST row past a record")
        hits.append((sn, qn, tb, te, qs - 1, qe, strand))
    return hits


def check_blast(path, inp, comments):
    biopython()
    from Bio import SearchIO
    hits = blast_rows(path, inp)
    got = []
    queries = 0
    for qr in SearchIO.parse(path, "blast-tab", comments=comments):
        queries += 1
        for hit in qr:
            for hsp in hit:
                strand = "-" if hsp.hit_strand == -1 else "+"
                need(hsp.query_strand in (0, 1, None), "Biopython: query on the minus strand")
                got.append((hit.id, qr.id, hsp.hit_start, hsp.hit_end, hsp.query_start,
                            hsp.query_end, strand))
    need(collections.Counter(got) == collections.Counter(hits),
         f"Biopython blast-tab read {len(got)} hits of {len(hits)}, or other coordinates")
    if comments:
        need(queries == len(inp.query), f"Biopython read {queries} queries of {len(inp.query)}")
        text = open(path).read()
        fields = ("# Fields: query acc.ver, subject acc.ver, % identity, alignment length, "
                  "mismatches, gap opens, q. start, q. end, s. start, s. end, evalue, bit score")
        counts = [int(n) for n in re.findall(r"^# (\d+) hits found$", text, re.M)]
        need(sum(counts) == len(hits) and len(counts) == len(inp.query), "BLAST hit counts")
        need(text.count(fields + "\n") == sum(1 for c in counts if c > 0), "BLAST Fields lines")
        need(text.endswith(f"# BLAST processed {len(inp.query)} queries\n"), "BLAST last line")
    return hits


def check_bed(path, inp, work):
    tool("bedtools")
    hits = []
    rows = [l.rstrip("\n").split("\t") for l in open(path)]
    for f in rows:
        need(len(f) == 12, "BED line of other than 12 columns")
        chrom, s, e, name, score, strand, ts, te, rgb, n, sizes, starts = f
        s, e, score, ts, te, n = map(int, (s, e, score, ts, te, n))
        sizes = [int(x) for x in sizes.rstrip(",").split(",")]
        starts = [int(x) for x in starts.rstrip(",").split(",")]
        need(0 <= score <= 1000 and rgb == "0" and (ts, te) == (s, e), "BED score or thick part")
        need(len(sizes) == n == len(starts) and starts[0] == 0 and starts[-1] + sizes[-1] == e - s,
             "BED blocks")
        m = re.fullmatch(r"(.+):(\d+)-(\d+)", name)
        need(m is not None, f"BED name {name}")
        hits.append((chrom, m.group(1), s, e, int(m.group(2)), int(m.group(3)), strand))
    fasta = os.path.join(work, "target.fa")
    with open(fasta, "w") as f:
        for name, _ in inp.target_order:
            f.write(f">{name}\n{inp.target[name]}\n")
    genome = os.path.join(work, "genome.txt")
    with open(genome, "w") as f:
        for name, _ in inp.target_order:
            f.write(f"{name}\t{len(inp.target[name])}\n")
    sorted_bed = run(["bedtools", "sort", "-i", path])
    need(len(sorted_bed.splitlines()) == len(rows), "bedtools sort")
    sorted_path = os.path.join(work, "sorted.bed")
    open(sorted_path, "w").write(sorted_bed)
    if rows:
        merged = run(["bedtools", "merge", "-s", "-i", sorted_path])
        need(len(merged.splitlines()) >= 1, "bedtools merge -s returned nothing")
        same_strand = run(["bedtools", "intersect", "-s", "-u", "-a", path, "-b", path])
        need(len(same_strand.splitlines()) == len(rows), "bedtools intersect -s on itself")
    bed6 = run(["bedtools", "bed12tobed6", "-i", path])
    need(len(bed6.splitlines()) == sum(int(f[9]) for f in rows), "bedtools bed12tobed6 blocks")
    spelled = run(["bedtools", "getfasta", "-s", "-split", "-tab", "-fi", fasta, "-bed", path])
    got = [l.split("\t")[1] for l in spelled.splitlines()]
    need(len(got) == len(rows), "bedtools getfasta records")
    for f, seq in zip(rows, got):
        chrom, s = f[0], int(f[1])
        sizes = [int(x) for x in f[10].rstrip(",").split(",")]
        starts = [int(x) for x in f[11].rstrip(",").split(",")]
        want = "".join(inp.target[chrom][s + b:s + b + z] for b, z in zip(starts, sizes))
        if f[5] == "-":
            want = revcomp(want)
        need(seq == want, f"bedtools getfasta spells other bases on {chrom}:{s}")
    return hits


def check_psl(path, inp):
    biopython()
    from Bio import Align, SearchIO
    hits = []
    rows = [l.rstrip("\n").split("\t") for l in open(path)]
    for f in rows:
        need(len(f) == 21, "PSL line of other than 21 columns")
        match, mis, rep, ncount, qni, qbi, tni, tbi = map(int, f[:8])
        strand, qn, ql, qs, qe, tn, tl, ts, te, n = f[8], f[9], *map(int, f[10:13]), f[13], \
            *map(int, f[14:18])
        sizes = [int(x) for x in f[18].rstrip(",").split(",")]
        qstarts = [int(x) for x in f[19].rstrip(",").split(",")]
        tstarts = [int(x) for x in f[20].rstrip(",").split(",")]
        need(strand in "+-", "PSL strand")
        need(ql == len(inp.query[qn]) and tl == len(inp.target[tn]), "PSL qSize or tSize")
        # pslCheck's rules: blocks in order inside the bounds, on the query's strand.
        need(len(sizes) == n == len(qstarts) == len(tstarts) and n > 0, "PSL block count")
        need(all(z > 0 for z in sizes), "PSL zero-size block")
        for i in range(1, n):
            need(qstarts[i] >= qstarts[i - 1] + sizes[i - 1], "PSL query blocks overlap")
            need(tstarts[i] >= tstarts[i - 1] + sizes[i - 1], "PSL target blocks overlap")
        qa, qz = (ql - qe, ql - qs) if strand == "-" else (qs, qe)
        need(qstarts[0] == qa and qstarts[-1] + sizes[-1] == qz, "PSL query bounds")
        need(tstarts[0] == ts and tstarts[-1] + sizes[-1] == te, "PSL target bounds")
        need(match + mis + rep + ncount == sum(sizes), "PSL counts do not sum to the blocks")
        gaps_q = [qstarts[i] - qstarts[i - 1] - sizes[i - 1] for i in range(1, n)]
        gaps_t = [tstarts[i] - tstarts[i - 1] - sizes[i - 1] for i in range(1, n)]
        need((qni, qbi) == (sum(1 for g in gaps_q if g > 0), sum(gaps_q)), "PSL query inserts")
        need((tni, tbi) == (sum(1 for g in gaps_t if g > 0), sum(gaps_t)), "PSL target inserts")
        # The counts against the bases.
        q_strand = revcomp(inp.query[qn]) if strand == "-" else inp.query[qn]
        c = collections.Counter()
        for z, a, b in zip(sizes, qstarts, tstarts):
            for i in range(z):
                c[column_class(inp.target[tn][b + i], q_strand[a + i])] += 1
        need((c["match"], c["mismatch"], c["rep"], c["n"]) == (match, mis, rep, ncount),
             f"PSL counts {match, mis, rep, ncount} against the bases {dict(c)}")
        hits.append((tn, qn, ts, te, qs, qe, strand))
    got = 0
    for qr in SearchIO.parse(path, "blat-psl"):
        for hit in qr:
            got += len(hit.hsps)
    need(got == len(rows), f"Biopython blat-psl read {got} rows of {len(rows)}")
    if rows:  # Bio.Align's reader stops on an empty file (BLAT -noHead writes one, too)
        got = sum(1 for _ in Align.parse(path, "psl"))
        need(got == len(rows), f"Bio.Align psl read {got} rows of {len(rows)}")
    return hits


def check(fmt, path, inp, work, extra):
    if fmt == "paf":
        return check_paf(path, inp)
    if fmt == "sam":
        return check_sam(path, inp, work)
    if fmt == "bam":
        return check_bam(path, inp, work, extra)
    if fmt == "maf":
        return check_maf(path, inp, work)
    if fmt in ("blast6", "blast7"):
        return check_blast(path, inp, fmt == "blast7")
    if fmt == "bed":
        return check_bed(path, inp, work)
    if fmt == "psl":
        return check_psl(path, inp)
    raise Failure(f"unknown format {fmt}")


def d2_hits(path, inp):
    """-d 2 writes the whole header (blanks as '_'), the first file's record first."""
    t_ids = {full: name for name, full in inp.target_order}
    q_ids = {full: name for name, full in inp.query_order}
    hits = []
    for line in open(path):
        if line.startswith("#"):
            continue
        f = line.rstrip("\n").split("\t")
        a, b, x, y = map(int, f[6:10])
        hits.append((t_ids[f[0]], q_ids[f[1]], a - 1, b, min(x, y) - 1, max(x, y),
                     "-" if x > y else "+"))
    return hits


def main():
    if sys.argv[1] == "agree":
        inp = Inputs(sys.argv[2], sys.argv[3])
        want = collections.Counter(d2_hits(sys.argv[4], inp))
        with tempfile.TemporaryDirectory() as work:
            for arg in sys.argv[5:]:
                fmt, path = arg.split("=", 1)
                got = collections.Counter(check(fmt, path, inp, work, None))
                need(got == want, f"{fmt}: {sum((got - want).values())} alignments differ from -d 2")
        return
    fmt, path, first, second = sys.argv[1:5]
    extra = sys.argv[5] if len(sys.argv) > 5 else None
    inp = Inputs(first, second)
    with tempfile.TemporaryDirectory() as work:
        check(fmt, path, inp, work, extra)


if __name__ == "__main__":
    try:
        main()
    except Failure as e:
        print(f"check failed: {e}")
        sys.exit(1)
