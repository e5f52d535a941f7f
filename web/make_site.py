"""Lays out the browser build's site: only the files a visitor's browser loads, in one folder.

Usage: make_site.py SOURCE BUILD SITE
SITE is emptied and filled with the page (web/page), the module (ravlo.js and ravlo.wasm from
BUILD, and the threaded one that cross-origin isolated pages load: ravlo-threads.js, .wasm and
.worker.js), the editor's bundle (BUILD/editor/rembic-editor.js), the gallery's contact sheet with the
place of each script's tile in it, and a gzip copy beside every file that compresses well. The
service worker gets the list of the site's files and a version that changes with their bytes, so
that an installed page updates when the site does.
"""
import gzip
import hashlib
import json
import os
import shutil
import struct
import sys

# The gallery's layout (ravlo-render --gallery): six columns of 192x144 tiles with a 12-pixel
# margin; a heading band of 34 pixels per kind, and 54 pixels of labels under each tile (the name,
# the reaction figures and the flashes).
GALLERY = {"columns": 6, "tile": (192, 144), "margin": 12, "heading": 34, "labels": 54}
FOLDERS = [("Moves", ".rms"), ("Color", ".rcs"), ("WaveForm", ".rws"), ("Particle", ".rps")]
# Files smaller than this are sent as they are: compressing them gains nothing worth a request.
SMALLEST_COMPRESSED = 1024
COMPRESSED_TYPES = (".html", ".js", ".css", ".wasm", ".json", ".svg", ".webmanifest")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def gallery_tiles(source):
    """{'Moves/name.rms': [x, y]} for every shipped script, or {} when the committed sheet does not
    have the layout the library gives (a script added since the sheet was made)."""
    columns, (tw, th), margin = GALLERY["columns"], GALLERY["tile"], GALLERY["margin"]
    cell = th + GALLERY["labels"] + margin // 2
    names = []
    for folder, extension in FOLDERS:
        path = os.path.join(source, folder)
        names.append(sorted(n for n in os.listdir(path) if n.lower().endswith(extension)
                            and os.path.isfile(os.path.join(path, n))))
    columns = min(columns, max(len(n) for n in names))
    tiles, y = {}, margin
    for (folder, _), kind_names in zip(FOLDERS, names):
        if not kind_names:
            continue
        y += GALLERY["heading"]
        for i, name in enumerate(kind_names):
            tiles[folder + "/" + name] = [margin + i % columns * (tw + margin), y + i // columns * cell]
        y += (len(kind_names) + columns - 1) // columns * cell
    size = png_size(os.path.join(source, "docs", "gallery.png"))
    if size != (margin + columns * (tw + margin), y):
        return {}
    return {"sheet": list(size), "tile": [tw, th], "tiles": tiles}


def copy(source, site, name):
    shutil.copyfile(source, os.path.join(site, name))


def precompress(site):
    for name in sorted(os.listdir(site)):
        path = os.path.join(site, name)
        if name.endswith(COMPRESSED_TYPES) and os.path.getsize(path) >= SMALLEST_COMPRESSED:
            with open(path, "rb") as f:
                data = f.read()
            packed = gzip.compress(data, 9, mtime=0)
            if len(packed) < len(data):
                with open(path + ".gz", "wb") as f:
                    f.write(packed)


def stamp_worker(site):
    """The service worker's file list (what the page needs to start offline; the gallery's sheet
    is kept when the script browser first loads it) and its version, made from every file."""
    names = sorted(n for n in os.listdir(site) if not n.endswith(".gz") and n not in ("sw.js", "gallery.png"))
    digest = hashlib.sha256()
    for name in sorted(n for n in os.listdir(site) if not n.endswith(".gz") and n != "sw.js"):
        with open(os.path.join(site, name), "rb") as f:
            digest.update(name.encode() + b"\0" + f.read())
    path = os.path.join(site, "sw.js")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("@VERSION@", digest.hexdigest()[:16]).replace("@FILES@", json.dumps(["./"] + names))
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(source, build, site):
    if os.path.isdir(site):
        shutil.rmtree(site)
    os.makedirs(site)
    page = os.path.join(source, "web", "page")
    for name in os.listdir(page):
        copy(os.path.join(page, name), site, name)
    for name in ("ravlo.js", "ravlo.wasm", "ravlo-threads.js", "ravlo-threads.wasm", "ravlo-threads.worker.js"):
        copy(os.path.join(build, name), site, name)
    copy(os.path.join(build, "editor", "rembic-editor.js"), site, "rembic-editor.js")
    # The site carries the project's licence, as every shipped set does.
    copy(os.path.join(source, "LICENSE"), site, "LICENSE")
    tiles = gallery_tiles(source)
    if tiles:
        copy(os.path.join(source, "docs", "gallery.png"), site, "gallery.png")
    with open(os.path.join(site, "gallery.json"), "w", encoding="utf-8") as f:
        json.dump(tiles, f, separators=(",", ":"))
    stamp_worker(site)
    precompress(site)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: make_site.py SOURCE BUILD SITE")
    main(*sys.argv[1:])
