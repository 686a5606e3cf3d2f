#!/usr/bin/env python3
"""Sets the SQLite baseline's phase lines beside kard5_workload's, with ratios.

    compare.py SQLITE.TSV KARD5.TSV [SQLITE.RSS KARD5.RSS]

Both files hold "# ..." comment lines and phase<TAB>seconds<TAB>detail lines. The
ratio of a phase is KARD5 seconds / SQLite seconds; it is valid only when the counts
of the two details are equal (and neither side disagrees with the query file), else
the phase says why it has none. After the phases come the sizes of both databases and,
given the two files of peak resident set sizes (KiB, one number each), the peak memory of
both programs. Exit status 1 when any phase has no valid ratio.
"""
import re
import sys

PHASES = ("W1", "W2", "W3", "W4", "W5", "W6")
# The counts both sides must agree on; bytes of W6 are left out (the headings differ).
COUNTS = {
    "W1": ("records", "key4_entries"),
    "W2": ("key1-3_entries", "key4_entries"),
    "W3": ("queries", "matches", "field_bytes_read", "mismatches"),
    "W4": ("queries", "matches", "mismatches", "counts"),
    "W5": ("records", "lines", "bytes"),
    "W6": ("terms", "entries"),
}


def read(path):
    comments, phases = [], {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith("#"):
                comments.append(line)
                continue
            parts = line.split("\t")
            if len(parts) != 3:
                continue
            name, seconds, detail = parts
            values = dict(tok.split("=", 1) for tok in detail.split() if "=" in tok
                          and not tok.startswith("("))
            phases[name] = (float(seconds), values)
    return comments, phases


def verdict(phase, sqlite, kard5):
    """(valid, text) for one phase."""
    if sqlite is None or kard5 is None:
        return False, "no valid ratio: phase missing on the %s side" % (
            "SQLite" if sqlite is None else "KARD5")
    differ = []
    for key in COUNTS[phase]:
        a, b = sqlite[1].get(key), kard5[1].get(key)
        if a is None or b is None or a != b:
            differ.append("%s %s (SQLite) vs %s (KARD5)" % (key, a, b))
    if differ:
        return False, "no valid ratio: counts differ: " + "; ".join(differ)
    for side, values in (("SQLite", sqlite[1]), ("KARD5", kard5[1])):
        if values.get("mismatches", "0") != "0":
            return False, "no valid ratio: %s disagrees with the query file" % side
    shown = " ".join("%s=%s" % (k, kard5[1][k]) for k in COUNTS[phase] if k != "counts")
    return True, "counts equal: " + shown


def database_bytes(comments):
    """The database size a side reports in its comments ("... size after W6: N bytes")."""
    for c in comments:
        m = re.search(r"size after W6: (\d+) bytes", c)
        if m:
            return int(m.group(1))
    return None


def peak_kib(path):
    try:
        with open(path) as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return None


def mib(n, unit):
    return "-" if n is None else "%.1f MiB" % (n / unit)


def main():
    if len(sys.argv) not in (3, 5):
        sys.exit(__doc__)
    sq_comments, sq = read(sys.argv[1])
    k5_comments, k5 = read(sys.argv[2])
    for c in sq_comments:
        print("# SQLite: " + c[1:].strip())
    for c in k5_comments:
        print("# KARD5:  " + c[1:].strip())
    print("%-5s %10s %10s %8s  %s" % ("phase", "SQLite s", "KARD5 s", "ratio", "counts"))
    all_valid = True
    for phase in PHASES:
        a, b = sq.get(phase), k5.get(phase)
        valid, text = verdict(phase, a, b)
        all_valid &= valid
        ratio = "-"
        if valid:
            ratio = "%.2f" % (b[0] / a[0]) if a[0] > 0 else "<1ms"
        print("%-5s %10s %10s %8s  %s" % (
            phase, "%.3f" % a[0] if a else "-", "%.3f" % b[0] if b else "-", ratio, text))
    print("# ratio = KARD5 seconds / SQLite seconds, one run on this machine; below 1 means "
          "KARD5 is faster")
    plain, felt = k5.get("R0"), k5.get("S0")
    if plain and felt:
        print("# KARD5 only: R0 plain read %.3f s, S0 felt full scan %.3f s (%s), S0/R0 %s" % (
            plain[0], felt[0], " ".join("%s=%s" % kv for kv in sorted(felt[1].items())),
            "%.2f" % (felt[0] / plain[0]) if plain[0] > 0 else "-"))
    print("%-16s %12s %12s" % ("", "SQLite", "KARD5"))
    print("%-16s %12s %12s" % ("database size", mib(database_bytes(sq_comments), 1 << 20),
                               mib(database_bytes(k5_comments), 1 << 20)))
    if len(sys.argv) == 5:
        print("%-16s %12s %12s" % ("peak RSS", mib(peak_kib(sys.argv[3]), 1024),
                                   mib(peak_kib(sys.argv[4]), 1024)))
    return 0 if all_valid else 1


if __name__ == "__main__":
    sys.exit(main())
