#!/usr/bin/env python3
"""Fails when a source folder includes a folder of its own layer or of a higher one.

Usage: check_layers.py SOURCE_DIR LAYER...

The layers are given from the bottom up; one argument is one layer, and folders that share a
layer are separated by blanks ("ui repair"): they are peers and may not include one another.
Every #include "folder/file" in a folder's .h and .cpp files (its subfolders too) must name the
folder itself or a folder of a lower layer. A top-level folder of SOURCE_DIR that holds C++ files
but is in no layer may not be included either, so a new folder has to be given its place first.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def source_files(folder):
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(root, name)


def holds_sources(folder):
    return any(True for _ in source_files(folder))


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    source_dir = argv[1]
    level = {}
    for index, layer in enumerate(argv[2:]):
        for folder in layer.split():
            if folder in level:
                print(f"{folder}: named in two layers", file=sys.stderr)
                return 2
            level[folder] = index

    faults = []
    for folder in sorted(level, key=lambda f: (level[f], f)):
        path = os.path.join(source_dir, folder)
        for file_name in source_files(path):
            shown = os.path.relpath(file_name, source_dir)
            with open(file_name, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = match.group(1)
                    if target == folder:
                        continue
                    if target in level:
                        if level[target] < level[folder]:
                            continue
                        how = "a peer" if level[target] == level[folder] else "a higher layer"
                        faults.append(f"{shown}:{number}: includes {target}/, {how} of {folder}/")
                    elif os.path.isdir(os.path.join(source_dir, target)) and holds_sources(
                            os.path.join(source_dir, target)):
                        faults.append(f"{shown}:{number}: includes {target}/, which is in no layer")

    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layer order")
        return 1
    print(f"layer order holds for {len(level)} folders")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
