#!/usr/bin/env python3
"""Writes a release of COUNT files of SIZE random bytes each, and its manifest, for the benchmarks.

The manifest's digests come from Python's hashlib, so they never depend on the code being measured.
"""
import argparse
import hashlib
import json
import os

PIECE_BYTES = 1 << 20


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--count", type=int, required=True)
    parser.add_argument("--size", type=int, required=True, help="bytes per file")
    parser.add_argument("--files-dir", required=True, help="where the files are written")
    parser.add_argument("--manifest", required=True, help="where the manifest is written")
    parser.add_argument("--url-base", required=True, help="each file's url is this, a slash and its path")
    options = parser.parse_args()

    entries = []
    for index in range(options.count):
        # A hundred files per directory, as a game's data tree spreads them.
        path = f"d{index // 100:03d}/f{index:05d}.bin"
        local = os.path.join(options.files_dir, path)
        os.makedirs(os.path.dirname(local), exist_ok=True)
        digest = hashlib.sha256()
        with open(local, "wb") as output:
            remaining = options.size
            while remaining:
                piece = os.urandom(min(remaining, PIECE_BYTES))
                digest.update(piece)
                output.write(piece)
                remaining -= len(piece)
        entries.append(
            {"path": path, "url": f"{options.url_base}/{path}", "sha256": digest.hexdigest(), "size": options.size}
        )

    manifest = {
        "version": "1.0.0",
        "channel": "live",
        "releasedAt": "2025-01-01T00:00:00Z",
        "totalSize": options.count * options.size,
        "files": entries,
    }
    os.makedirs(os.path.dirname(os.path.abspath(options.manifest)), exist_ok=True)
    with open(options.manifest, "w") as output:
        json.dump(manifest, output)


if __name__ == "__main__":
    main()
