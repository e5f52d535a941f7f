"""The browser tests: the page, the JS API and the module in headless Chromium.

Usage: browser_test.py WEB_BUILD NATIVE_BUILD SOURCE
Serves WEB_BUILD on 127.0.0.1 and drives the page over the DevTools protocol. Prints a line per
check and a summary "web: N passed, M failed"; exits 1 when a check failed.
Environment: RAVLO_WEB_SOAK_SECONDS (default 20) is the length of the run that watches the heap;
RAVLO_WEB_SPEED=1 also measures 1280x720 and 3840x2160 frames in the page against the native build,
at one thread and at the pool's, and the frames a second of the playground in a 3840x2160 window
(reported, never judged); RAVLO_WEB_PROFILE=1 adds to the one-thread runs the functions the page
spends its frame in.
"""
import asyncio
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from cdp import Browser, Page
from product_checks import run_product_checks

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web"))
from serve import make_server  # noqa: E402

WEB_BUILD, NATIVE_BUILD, SOURCE = sys.argv[1:4]
SOAK_SECONDS = float(os.environ.get("RAVLO_WEB_SOAK_SECONDS", "20"))

# GoogleTest's platform tests built for the browser; the page keeps their output and status. Left
# out are those of what the in-memory file system does not have: owners of files (every file is
# the one user's), locks between processes (a page is one process) and named pipes.
NOT_IN_THE_BROWSER = ["ProfileWrite.KeepsTheFilesModeAndOwnerAndFollowsLinks",
                      "ProfileWrite.RemovesTheLeftoversOfAKilledWrite",
                      "DirectoryTest.ListsMatchingNamesWithoutRegardToCaseAndTellsFoldersFromFiles"]


def gtest_page(program, arguments):
    """A page that runs a GoogleTest program built for the browser and keeps its output and status."""
    return ("""<!doctype html><meta charset="utf-8"><title>tests</title>
<script>window.testOutput = []; window.testStatus = null;
var Module = {print: (t) => testOutput.push(t), printErr: (t) => testOutput.push(t),
  arguments: %s, quit: (status) => { window.testStatus = status; }};</script>
<script src="/test/%s"></script>""" % (arguments, program)).encode()


PLATFORM_PAGE = gtest_page("ravlo-platform-tests.js", "['--gtest_filter=-%s']" % ":".join(NOT_IN_THE_BROWSER))
MOVE_BLOCK_PAGE = gtest_page("ravlo-move-block-tests.js", "[]")

HASH_PAGE = b"""<!doctype html><meta charset="utf-8"><title>hashes</title>
<script src="/test/ravlo-test.js"></script>"""
THREADED_HASH_PAGE = b"""<!doctype html><meta charset="utf-8"><title>hashes</title>
<script src="/test/ravlo-test-threads.js"></script>"""

# The canvas's pixels as one FNV-1a hash.
CANVAS_HASH = """((id) => { const c = document.getElementById(id);
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let h = 2166136261; for (let i = 0; i < d.length; ++i) { h ^= d[i]; h = Math.imul(h, 16777619) >>> 0; }
  return h; })('picture')"""

GOOD_COLOR = "// mine\n(declare init (set $useHSV 1))\n(declare color (set $h 0.6) (set $s 1) (set $v $value))\n"
# The error is on line 3: a function that does not exist.
BAD_COLOR = "(declare init\n  (set $useHSV 1))\n(declare color (set $h (frobnicate 1)))\n"
SETTING = "Letter Box Percentage (10-100)"


def example_page():
    """The first HTML example of docs/web.md, which the documentation calls the smallest page."""
    with open(os.path.join(SOURCE, "docs", "web.md"), encoding="utf-8") as f:
        text = f.read()
    start = text.index("```html\n") + len("```html\n")
    return text[start:text.index("```", start)].encode()


def test_files():
    """The test variants of the module, beside the test pages under /test/: they are no part of the
    site."""
    files = {}
    for name in ("ravlo-test.js", "ravlo-test.wasm", "ravlo-platform-tests.js", "ravlo-platform-tests.wasm",
                 "ravlo-move-block-tests.js", "ravlo-move-block-tests.wasm", "ravlo-test-threads.js",
                 "ravlo-test-threads.wasm", "ravlo-test-threads.worker.js"):
        with open(os.path.join(WEB_BUILD, name), "rb") as f:
            files["/test/" + name] = ("application/wasm" if name.endswith(".wasm") else "text/javascript", f.read())
    return files


def serve(folder, isolated=True):
    server = make_server(folder, 0, isolated=isolated, extra={
        "/test/hashes.html": ("text/html", HASH_PAGE), "/test/hashes-threads.html": ("text/html", THREADED_HASH_PAGE),
        "/test/platform.html": ("text/html", PLATFORM_PAGE), "/test/move-blocks.html": ("text/html", MOVE_BLOCK_PAGE),
        "/example.html": ("text/html", example_page()), **test_files()})
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class Checks:
    def __init__(self):
        self.passed = self.failed = 0

    def check(self, ok, what, detail=""):
        print(("PASS " if ok else "FAIL ") + what + (("  (" + detail + ")") if detail else ""), flush=True)
        if ok:
            self.passed += 1
        else:
            self.failed += 1


# The frames, and the last of them on the canvas (a worker may still be copying it).
async def steps(page, count):
    await page.evaluate("(() => { for (let i = 0; i < %d; ++i) playground.step(); return playground.ravlo.presented(); })()"
                        % count)


async def names(page):
    return await page.evaluate("playground.ravlo.names()")


async def test_page_loads(page, base, checks):
    await page.goto(base + "/index.html?clock=virtual&size=320x240&paused")
    await steps(page, 120)
    first = await page.evaluate(CANVAS_HASH)
    await steps(page, 1)
    second = await page.evaluate(CANVAS_HASH)
    errors = [c for c in page.console if c[0] in ("error", "exception", "assert")]
    checks.check(not errors, "the page loads and renders with no console error", "; ".join(str(e) for e in errors[:3]))
    checks.check(first != second, "the canvas changes from frame to frame")


# Three instances of the API on canvases of their own: two with one color script, one with
# another. The same script gives the same pixels; another script gives others.
API_INSTANCES = """(async () => {
  const scripts = [%r, %r, %r];
  const results = [];
  const notices = [];
  for (const text of scripts) {
    const canvas = document.createElement('canvas');
    canvas.width = 160; canvas.height = 120;
    canvas.id = 'api' + results.length;
    document.body.appendChild(canvas);
    const ravlo = await Ravlo.create(canvas, {library: false, scripts: {'Color/only.rcs': text},
      clock: 'virtual', storageKey: null, settings: {'Debug Scripts (True-False)': 'True'}});
    ravlo.on('notice', (n) => notices.push(n.title));
    for (let k = 0; k < 150; ++k) ravlo.render(Math.floor(k * 1000 / 60));
    const d = canvas.getContext('2d').getImageData(0, 0, 160, 120).data;
    let h = 2166136261; for (let i = 0; i < d.length; ++i) { h ^= d[i]; h = Math.imul(h, 16777619) >>> 0; }
    const errors = ravlo.setScript('color', %r);
    results.push({hash: h, name: ravlo.names().color, errors});
    ravlo.destroy();
    canvas.remove();
  }
  return {results, notices};
})()"""


# A frame larger than the host takes is refused, and the next frame of a usable size renders.
OVERSIZED = """(async () => { const canvas = document.createElement('canvas');
  canvas.width = 9000; canvas.height = 9000;
  const ravlo = await Ravlo.create(canvas, {clock: 'virtual', storageKey: null});
  const refused = ravlo.render(0);
  canvas.width = 160; canvas.height = 120;
  const rendered = ravlo.render(20);
  ravlo.destroy();
  return [refused, rendered]; })()"""


async def test_api(page, checks):
    other = GOOD_COLOR.replace("0.6", "0.1")
    value = await page.evaluate(API_INSTANCES % (GOOD_COLOR, GOOD_COLOR, other, BAD_COLOR))
    r = value["results"]
    checks.check(r[0]["hash"] == r[1]["hash"], "two instances with the same script render the same pixels")
    checks.check(r[0]["hash"] != r[2]["hash"], "the canvas differs between two color scripts")
    checks.check(r[0]["name"] == "only.rcs", "an instance runs the scripts it was given", r[0]["name"])
    checks.check(r[0]["errors"] and r[0]["errors"][0]["line"] == 3, "setScript returns the error at its line",
                 str(r[0]["errors"]))
    refused, rendered = await page.evaluate(OVERSIZED)
    checks.check(refused is False and rendered is True, "render refuses an oversized canvas and goes on at a usable size")
    checks.check("Rembic Compile Error" in value["notices"], "on('notice') hears a compile error with script debugging on",
                 str(value["notices"][:3]))


# A palette that strobes black and white on every frame: the page's flash guard, on by default,
# softens it; turned off it is kept off in the settings file, and frames then pass as rendered.
FLASH_GUARD = """(async () => {
  const canvas = document.createElement('canvas');
  canvas.width = 96; canvas.height = 72;
  const strobe = '(declare init (set $useTime 1))\\n(declare color (if (== $value 0) (+= $f 1))' +
    ' (set $r (% $f 2)) (set $g $r) (set $b $r))\\n';
  const ravlo = await Ravlo.create(canvas, {library: false, scripts: {'Color/strobe.rcs': strobe},
    clock: 'virtual', storageKey: null, flashGuard: {strict: false}});
  const before = ravlo.flashGuard();
  for (let k = 0; k < 120; ++k) ravlo.render(Math.floor(k * 1000 / 30));
  const on = ravlo.flashGuard();
  const off = ravlo.flashGuard({on: false});
  for (let k = 120; k < 180; ++k) ravlo.render(Math.floor(k * 1000 / 30));
  const after = ravlo.flashGuard();
  const strict = ravlo.flashGuard({strict: true});
  const text = ravlo.settingsText();
  ravlo.destroy();
  return {before, on, off, after, strict, text}; })()"""


async def test_flash_guard(page, checks):
    v = await page.evaluate(FLASH_GUARD)
    checks.check(v["before"]["on"] and v["on"]["softened"] > 10,
                 "the page's flash guard is on by default and softens a strobe", str(v["on"]))
    checks.check(not v["off"]["on"] and v["after"]["softened"] == v["on"]["softened"],
                 "the flash guard turned off changes no frame", str(v["after"]))
    checks.check("[ravlo-host]" in v["text"] and "Flash Guard (True-False)=False" in v["text"],
                 "the flash guard's setting is kept in the settings file", v["text"][-120:])
    checks.check(v["strict"]["strict"], "the flash guard takes the strict mode", str(v["strict"]))


EDITOR_MARKS = "[...document.querySelectorAll('#editor .cm-lintRange-error, #editor .cm-lintRange-warning')].length"


async def open_editor(page, kind="color", name="mine.rcs", text=GOOD_COLOR):
    await page.evaluate("playground.openEditor(%r, %r, %r)" % (kind, name, text))


async def test_editor(page, base, checks):
    await page.goto(base + "/index.html?clock=virtual&size=320x240&paused")
    await steps(page, 100)
    await open_editor(page)
    await page.evaluate("playground.applyEditor()")
    await steps(page, 2)
    before = (await names(page))["color"]
    result = await page.evaluate("playground.setEditorText(%r), playground.applyEditor()" % BAD_COLOR)
    errors = result["errors"]
    marked = await page.evaluate("playground.editor.marks.filter((m) => m.severity === 'error').map((m) => m.line)")
    drawn = await page.evaluate(EDITOR_MARKS)
    shown = await page.evaluate("document.getElementById('editor-errors').textContent")
    hash_a = await page.evaluate(CANVAS_HASH)
    await steps(page, 30)
    hash_b = await page.evaluate(CANVAS_HASH)
    after = (await names(page))["color"]
    checks.check(before == "mine.rcs", "a script typed in the editor runs", before)
    checks.check(len(errors) == 1 and errors[0]["line"] == 3 and marked == [3] and drawn >= 1 and shown.startswith("line 3:"),
                 "a script with an error shows the error at its line", "%s %s %d %r" % (errors, marked, drawn, shown))
    checks.check(after == "mine.rcs" and hash_a != hash_b, "the running script goes on after a bad one", after)
    link = await page.evaluate("playground.setEditorText(%r), playground.scriptLink()" % GOOD_COLOR.replace("0.6", "0.3"))
    await page.send("Page.navigate", url="about:blank")
    await asyncio.sleep(0.3)
    await page.goto(link.replace("/index.html#", "/index.html?clock=virtual&size=320x240&paused#"))
    await page.wait_for("playground.editor && playground.editorText().length > 0", 20)
    await steps(page, 3)
    text = await page.evaluate("playground.editorText()")
    linked = (await names(page))["color"]
    checks.check(text == GOOD_COLOR.replace("0.6", "0.3") and linked == "mine.rcs", "a link opens and runs the script it carries",
                 linked)


# A key takes effect on the next frame, or once a fade in progress is over: the kind's name once it
# is no longer the given one, or None after five seconds of frames.
async def name_after_change(page, kind, name):
    for _ in range(60):
        await steps(page, 5)
        now = (await names(page))[kind]
        if now != name:
            return now
    return None


async def test_keys(page, base, checks):
    await page.goto(base + "/index.html?clock=virtual&size=320x240&paused")
    await steps(page, 200)
    ok = True
    details = []
    for letter, kind in (("m", "move"), ("c", "color"), ("w", "waveform")):
        before = (await names(page))[kind]
        await page.key(letter)
        changed = await name_after_change(page, kind, before)
        await page.key(letter, shift=True)
        back = await name_after_change(page, kind, changed)
        details.append("%s %s>%s>%s" % (kind, before, changed, back))
        ok = ok and changed is not None and back == before
    checks.check(ok, "the next and previous keys change the names shown, and back", "; ".join(details))
    await page.key("l")
    await page.key("c")
    locked = await page.evaluate("playground.ravlo.locked('color')")
    kept = (await names(page))["color"]
    await steps(page, 600)  # ten seconds of the virtual clock, past the longest default hold
    checks.check(locked and (await names(page))["color"] == kept, "L then C locks the color script", kept)


async def test_settings_persist(page, base, checks):
    url = base + "/index.html?clock=virtual&size=320x240&paused"
    await page.goto(url)
    await page.evaluate("""(() => { const input = document.querySelector('[data-key="%s"]');
      input.value = '77'; input.dispatchEvent(new Event('change')); })()""" % SETTING)
    await page.reload()
    kept = await page.evaluate("playground.ravlo.setting(%r)" % SETTING)
    field = await page.evaluate("document.querySelector('[data-key=\"%s\"]').value" % SETTING)
    checks.check(kept == "77" and field == "77", "a setting persists across a reload", "%s %s" % (kept, field))
    await open_editor(page, "color", "kept.rcs")
    await page.evaluate("playground.keepScript()")
    await page.reload()
    library = await page.evaluate("playground.ravlo.scripts('color')")
    checks.check("kept.rcs" in library, "a kept script is in the library on the next visit", ", ".join(library[:4]))
    await page.evaluate("localStorage.clear()")


async def run_gtest_page(page, url, checks, what):
    await page.goto(url, ready="typeof window.testStatus === 'number'", timeout=300)
    output = await page.evaluate("testOutput")
    status = await page.evaluate("testStatus")
    summary = [line for line in output if line.startswith("[  PASSED  ]") or line.startswith("[  FAILED  ]")]
    failures = [line for line in output if line.startswith("[  FAILED  ]") and "," not in line]
    checks.check(status == 0 and any(line.startswith("[  PASSED  ]") for line in summary), what,
                 "; ".join(summary + failures[:8]) or output[-1:])


async def test_platform_tests(page, base, checks):
    await run_gtest_page(page, base + "/test/platform.html", checks,
                         "the profile-file and folder-listing tests pass in the browser")


# The native-entry tests and the move step's tests of tests/move run in the browser as well, where
# the entry is a module of WebAssembly and the move step has WebAssembly's kernel: every shipped move
# script and every kind of call bit for bit as the tree walk, every kernel byte for byte as the
# plain arithmetic.
async def test_move_blocks(page, base, checks):
    await run_gtest_page(page, base + "/test/move-blocks.html", checks,
                         "move blocks compiled to WebAssembly give the tree walk's bits, errors and work,"
                         " the move step's and the palette rows' kernels the plain loops' bytes")


# Text through the canvas: bold text at the splash's size has pixels, all of them of the one colour.
TEXT_PIXELS = """RavloCore().then((core) => { const s = (t) => { const p = core._malloc(64); core.stringToUTF8(t, p, 64); return p; };
  return core.UTF8ToString(core._ravlo_test_text_pixels(s('verdana'), 90, 700, s('Ravlo'))); })"""


async def test_text(page, base, checks):
    await page.goto(base + "/test/hashes.html", ready="window.RavloCore")
    text, other = map(int, (await page.evaluate(TEXT_PIXELS)).split())
    checks.check(text > 1000 and other == 0, "text from the canvas has hard edges in one colour",
                 "%d text pixels, %d others" % (text, other))


# Lines drawn through the module's raster against the whole canvas read back, as the raster once
# read it: the same pixels for lines of small and large sizes, both weights and alignments, and
# places partly outside the raster (only the line's ink box is read back now).
TEXT_LINES = """RavloCore().then((core) => {
  const s = (t) => { const p = core._malloc(256); core.stringToUTF8(t, p, 256); return p; };
  const width = 400, height = 160, canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d', {willReadFrequently: true});
  const whole = (css, x, y, text, centred) => {
    context.clearRect(0, 0, width, height); context.font = css; context.fillStyle = '#fff';
    context.textAlign = centred ? 'center' : 'left'; context.textBaseline = 'alphabetic';
    const m = context.measureText('Hg');
    context.fillText(text, x, y + Math.round(m.fontBoundingBoxAscent || m.actualBoundingBoxAscent || 0));
    const image = context.getImageData(0, 0, width, height).data;
    let h = 2166136261;
    for (let i = 0; i < width * height; ++i) h = Math.imul(h ^ (image[i * 4 + 3] >= 128 ? 0xFFFFFF : 0), 16777619) >>> 0;
    return h; };
  let cases = 0; const differ = [];
  for (const face of ['verdana', 'serif']) for (const size of [13, 90, 300]) for (const weight of [400, 700])
    for (const text of ['Ravlo', 'jyg |/\\_ \u00c4\u00d6']) for (const [centred, x, y] of [[1, 200, 10], [0, 0, 0], [0, -30, -20], [1, 399, 60], [0, 250, 100]]) {
      const css = weight + ' ' + size + 'px "' + face + '", sans-serif';
      const drawn = core._ravlo_test_text_line(s(face), size, weight, s(text), x, y, centred, width, height) >>> 0;
      cases += 1;
      if (drawn !== whole(css, x, y, text, centred)) differ.push(css + ' ' + text + ' at ' + x + ',' + y);
    }
  return cases + ' ' + differ.length + ' ' + differ.slice(0, 3).join('; '); })"""


async def test_text_lines(page, base, checks):
    await page.goto(base + "/test/hashes.html", ready="window.RavloCore")
    answer = await page.evaluate(TEXT_LINES, timeout=300)
    cases, differ = map(int, answer.split()[:2])
    checks.check(cases == 120 and differ == 0, "text lines read back from their ink box as from the whole canvas",
                 "%d lines, %d differ %s" % (cases, differ, " ".join(answer.split()[2:])))


async def test_example_page(page, base, checks):
    page.console.clear()
    await page.goto(base + "/example.html", ready="document.getElementById('picture')")
    await asyncio.sleep(2.5)  # the frame loop of the page itself, past the splash
    first = await page.evaluate(CANVAS_HASH)
    await asyncio.sleep(0.3)
    second = await page.evaluate(CANVAS_HASH)
    errors = [c for c in page.console if c[0] in ("error", "exception", "assert")]
    checks.check(first != second and not errors, "the example page of docs/web.md runs",
                 "; ".join(str(e) for e in errors[:3]))


# Whether the module's audio record holds any sound: the waveform bytes after the host's four.
RECORD_HAS_SOUND = """(() => { const c = playground.ravlo.core; const p = c._ravlo_audio_record();
  return Array.from(c.HEAPU8.subarray(p + 4, p + 1028)).some((v) => v !== 0); })()"""


def write_tone(path, seconds=2, rate=44100):
    """A stereo 16-bit WAV file of a 440 Hz tone."""
    import math
    import struct
    import wave
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(rate)
        frames = bytearray()
        for i in range(int(seconds * rate)):
            v = int(12000 * math.sin(2 * math.pi * 440 * i / rate))
            frames += struct.pack("<hh", v, v)
        out.writeframes(bytes(frames))


async def record_sounds(page):
    for _ in range(30):
        await asyncio.sleep(0.1)
        await steps(page, 1)
        if await page.evaluate(RECORD_HAS_SOUND):
            return True
    return False


async def test_audio_sources(page, base, checks, folder):
    await page.goto(base + "/index.html?clock=virtual&size=320x240&paused")
    await page.evaluate("void playground.ravlo.connect(null)")
    silent = not await page.evaluate(RECORD_HAS_SOUND)
    tone = os.path.join(folder, "tone.wav")
    write_tone(tone)
    document = await page.send("DOM.getDocument")
    node = await page.send("DOM.querySelector", nodeId=document["root"]["nodeId"], selector="#file")
    await page.send("DOM.setFileInputFiles", files=[tone], nodeId=node["nodeId"])
    await page.wait_for("document.getElementById('status').textContent === 'tone.wav'", 20)
    from_file = await record_sounds(page)
    await page.evaluate("document.getElementById('microphone').click()")
    await page.wait_for("document.getElementById('status').textContent === 'Microphone'", 20)
    from_microphone = await record_sounds(page)
    await page.evaluate("document.getElementById('demo').click()")
    await page.wait_for("document.getElementById('status').textContent === 'Demo track'", 20)
    from_demo = await record_sounds(page)
    checks.check(silent and from_file and from_microphone and from_demo,
                 "a picked file, the microphone and the demo track reach the audio records",
                 "silent at first %s, file %s, microphone %s, demo %s" % (silent, from_file, from_microphone, from_demo))


# The demo track's records in the page, frame by frame at 60 frames a second, in base64.
DEMO_RECORDS = """RavloCore().then((core) => { core._ravlo_track_demo(44100); let text = '';
  for (let k = 0; k < %d; ++k) { core._ravlo_audio_from_track_frame(k, 60); const p = core._ravlo_audio_record();
    const bytes = core.HEAPU8.subarray(p, p + 1540);
    for (let i = 0; i < bytes.length; ++i) text += String.fromCharCode(bytes[i]); }
  return btoa(text); })"""


async def test_demo_records(page, base, checks, folder):
    frames = 600
    path = os.path.join(folder, "demo.bin")
    subprocess.run([os.path.join(NATIVE_BUILD, "host/render/ravlo-render"), "--scripts", SOURCE, "--fps", "60",
                    "--frames", str(frames), "--size", "64x48", "--hash", "--save-audio-frames", path],
                   capture_output=True, timeout=300, check=True)
    with open(path, "rb") as f:
        native = f.read()
    await page.goto(base + "/test/hashes.html", ready="window.RavloCore")
    web = base64.b64decode(await page.evaluate(DEMO_RECORDS % frames, timeout=300))
    # Frame 0's window reaches back before the track's start, into the end of the loop: the page's
    # demo loops after its 64 s, ravlo-render's after the run's length and a second. From frame 1
    # on both read the same samples.
    records = [(web[i:i + 1540], native[i:i + 1540]) for i in range(1540, len(native), 1540)]
    same = sum(1 for a, b in records if a == b)
    checks.check(len(web) == len(native) == frames * 1540 and same == frames - 1,
                 "the demo track gives the records ravlo-render makes",
                 "%d of the %d records after the first the same" % (same, frames - 1))


async def test_same_frames(page, base, checks):
    await page.goto(base + "/test/hashes.html", ready="window.RavloCore")
    web = await page.evaluate("""RavloCore().then((core) => { const p = core._malloc(16);
      core.stringToUTF8('/library', p, 16); return core.UTF8ToString(core._ravlo_test_same_result_frames(p)); })""",
                              timeout=600)
    native = subprocess.run([os.path.join(NATIVE_BUILD, "tests/win32/ravlo_frame_hashes")], cwd=SOURCE,
                            capture_output=True, text=True, timeout=600).stdout
    web_lines, native_lines = web.splitlines(), native.splitlines()
    same = sum(1 for a, b in zip(web_lines, native_lines) if a == b)
    first = next((i for i, (a, b) in enumerate(zip(web_lines, native_lines)) if a != b), None)
    detail = "%d of %d frames of the shipped library hash the same" % (same, len(native_lines))
    if first is not None:
        detail += "; first difference at line %d: %s / %s" % (first + 1, web_lines[first], native_lines[first])
    checks.check(native_lines and web_lines == native_lines, "the browser's frames hash as the Linux build's", detail)


# The page's own host (ravlo_start, the records, the virtual clock, ravlo_render) against
# ravlo-render on the same records: the frame hashes after the splash, titles off (their glyphs
# are the platform's).
PAGE_HOST_HASHES = """%s().then((core) => {
  const s = (t) => { const p = core._malloc(256); core.stringToUTF8(t, p, 256); return p; };
  core.FS.mkdir('/settings');
  core.FS.writeFile('/settings/ravlo.ini', %r);
  core._ravlo_start(s('/library'), s('/settings/ravlo.ini'), 1, 0);
  const records = Uint8Array.from(atob(%r), (c) => c.charCodeAt(0));
  const lines = [];
  for (let k = 0; k * 1540 < records.length; ++k) {
    core.HEAPU8.set(records.subarray(k * 1540, (k + 1) * 1540), core._ravlo_audio_record());
    core._ravlo_set_tick(Math.floor(k * 1000 / %d));
    core._ravlo_render(%d, %d);
    lines.push(k + ' ' + core.UTF8ToString(core._ravlo_test_frame_hash(core._ravlo_frame_pixels(), %d, %d)));
  }
  return [core._ravlo_threads(), lines.join('\\n')]; })"""
NO_TITLES = "[ravlo]\nShow Titles (True-False)=False\nMovemap Hold Time (1/10ths of seconds)=15\n"


async def page_host_frames(page, base, checks, folder, width, height, threaded):
    fps, frames = 30, 240
    settings = os.path.join(folder, "no-titles.ini")
    with open(settings, "w") as f:
        f.write(NO_TITLES)
    records = os.path.join(folder, "records.bin")
    run = subprocess.run([os.path.join(NATIVE_BUILD, "host/render/ravlo-render"), "--scripts", SOURCE,
                          "--settings", settings, "--fps", str(fps), "--frames", str(frames), "--size",
                          "%dx%d" % (width, height), "--hash", "--save-audio-frames", records],
                         capture_output=True, text=True, timeout=300, check=True)
    with open(records, "rb") as f:
        data = base64.b64encode(f.read()).decode()
    factory = "RavloThreadsCore" if threaded else "RavloCore"
    await page.goto(base + ("/test/hashes-threads.html" if threaded else "/test/hashes.html"), ready="window." + factory)
    threads, web = await page.evaluate(PAGE_HOST_HASHES % (factory, NO_TITLES, data, fps, width, height, width, height),
                                       timeout=300)
    # The splash shows text until the first map is ready: frames from 2 s on are compared.
    first = 2 * fps
    native_lines = run.stdout.splitlines()[first:]
    web_lines = web.splitlines()[first:]
    same = sum(1 for a, b in zip(web_lines, native_lines) if a == b)
    ok = len(native_lines) == frames - first and web_lines == native_lines
    detail = "%d of %d frames after the splash the same, %d threads" % (same, len(native_lines), threads)
    if threaded:
        checks.check(ok and threads > 1, "the threaded module renders ravlo-render's %dx%d frames on worker threads"
                     % (width, height), detail)
    else:
        checks.check(ok, "the page's host renders ravlo-render's frames from the same records", detail)


async def test_page_host_frames(page, base, checks, folder):
    await page_host_frames(page, base, checks, folder, 200, 150, False)
    # Large enough for the worker pool to split the passes.
    await page_host_frames(page, base, checks, folder, 1280, 720, True)


# A plain block, then NaNs of both signs through "+", "-", "*" and the Applies, in either operand: the
# page's tree walk and WebAssembly and the Linux build's tree walk and machine code leave the same
# bits.
NAN_SCRIPTS = [
    "(declare move (set $srcx (+ $x (* 0.1 (sin (* 3 $y))))) (set $srcy (- $y (* 0.05 $x $x))))",
    "(declare move (set $a (* (neg (sqrt -1)) (sqrt -1))) (echo $a))",
    "(declare init (set $b (neg (sqrt -1)))) (declare move (set $srcx (+ $b (sqrt -1))))",
    "(declare init (set $n (sqrt -1)) (set $m (neg $n))) (declare move (set $a (- $n $m)) (set $b (- $m $n))"
    " (set $c (+ $m (* $n $x))) (set $d (* $m $y $n)) (set $e (pow $m $n)) (set $f (pos $m)))",
]
MOVE_BLOCK_BITS = """%s().then((core) => { const n = core.lengthBytesUTF8(%r) + 1; const p = core._malloc(n);
  core.stringToUTF8(%r, p, n); return core.UTF8ToString(core._ravlo_test_move_block_bits(p)); })"""


def path_lines(text, path):
    return [line.split(" ", 1)[1] for line in text.splitlines() if line.startswith(path + " ")]


# The threaded module compiles against memory shared between threads, imported as such.
async def test_move_block_bits(page, base, checks):
    for script in NAN_SCRIPTS:
        await page.goto(base + "/test/hashes.html", ready="window.RavloCore")
        web = await page.evaluate(MOVE_BLOCK_BITS % ("RavloCore", script, script))
        await page.goto(base + "/test/hashes-threads.html", ready="window.RavloThreadsCore")
        threaded = await page.evaluate(MOVE_BLOCK_BITS % ("RavloThreadsCore", script, script))
        native = subprocess.run([os.path.join(NATIVE_BUILD, "tests/web/ravlo_move_block_bits"), script],
                                capture_output=True, text=True, timeout=60).stdout
        runs = {"page walk": path_lines(web, "walk"), "page WebAssembly": path_lines(web, "entry"),
                "threaded page's WebAssembly": path_lines(threaded, "entry"),
                "native walk": path_lines(native, "walk"), "native code": path_lines(native, "entry")}
        reference = runs["native walk"]
        differ = [name for name, lines in runs.items() if lines != reference]
        checks.check(reference and not differ, "a move block's bits are the same on every path: " + script[:60],
                     ("differ from the native walk: " + (", ".join(differ) or "none")) if reference else "no lines")


# A cross-origin isolated page runs the module on worker threads; one without the headers runs it
# on its one thread, and works as before.
async def test_isolation(page, base, plain_base, checks):
    for url, isolated in ((base, True), (plain_base, False)):
        before = len(page.console)
        await page.goto(url + "/index.html?clock=virtual&size=1280x720&paused")
        await steps(page, 10)
        shared, threads = await page.evaluate("[window.crossOriginIsolated, playground.ravlo.threads()]")
        changed = await page.evaluate(CANVAS_HASH)
        await steps(page, 1)
        changed = changed != await page.evaluate(CANVAS_HASH)
        errors = [c for c in page.console[before:] if c[0] in ("error", "exception", "assert")]
        detail = "isolated %s, %d threads; %s" % (shared, threads, "; ".join(str(e) for e in errors[:3]) or "no errors")
        if isolated:
            checks.check(shared and threads > 1 and changed and not errors,
                         "an isolated page renders on worker threads", detail)
        else:
            checks.check(not shared and threads == 1 and changed and not errors,
                         "a page without isolation renders on its one thread", detail)


# Two instances on the virtual clock, frames copied out of the shared memory by a worker and on the
# page's thread: the canvases after each frame (awaited, so that each came through the worker),
# at one size and after a resize; then the worker stops with a frame in its hands, and the frames
# go on on the page's thread, the same. destroy() ends the worker.
FRAME_WORKER = """(async () => {
  const make = async (frameWorker) => { const canvas = document.createElement('canvas');
    canvas.width = 640; canvas.height = 360; document.body.appendChild(canvas);
    return Ravlo.create(canvas, {clock: 'virtual', storageKey: null, frameWorker}); };
  const hash = (canvas) => { const d = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let h = 2166136261; for (let i = 0; i < d.length; ++i) { h ^= d[i]; h = Math.imul(h, 16777619) >>> 0; } return h; };
  const copied = await make(true), plain = await make(false);
  const paths = [copied.framePath().path, plain.framePath().path];
  const differ = [];
  let frames = 0;
  const frame = async () => { const t = Math.floor(frames * 1000 / 60); frames += 1;
    copied.render(t); plain.render(t); await copied.presented();
    if (hash(copied.canvas) !== hash(plain.canvas)) differ.push(frames); };
  for (let k = 0; k < 150; ++k) await frame();
  for (const r of [copied, plain]) { r.canvas.width = 320; r.canvas.height = 240; }
  for (let k = 0; k < 30; ++k) await frame();
  const shown = copied.framePath().shown;
  copied.render(Math.floor(frames * 1000 / 60)); copied.frameWorker.thread.terminate();
  plain.render(Math.floor(frames * 1000 / 60)); frames += 1;
  const stall = performance.now();
  for (let k = 0; k < 20; ++k) await frame();
  const after = [copied.framePath().path, performance.now() - stall];
  const other = await make(true);
  const before = other.frameWorker.thread; other.destroy();
  const ended = other.frameWorker === null && before !== null;
  copied.destroy(); plain.destroy();
  return {paths, differ, frames, shown, after, ended}; })()"""


async def test_frame_worker(page, base, plain_base, checks):
    await page.goto(base + "/index.html?clock=virtual&size=320x240&paused")
    value = await page.evaluate(FRAME_WORKER, timeout=300)
    checks.check(value["paths"] == ["worker", "page"] and value["shown"] == 180 and not value["differ"],
                 "a worker's copies of the frames draw the same canvas as the page's own, also after a resize",
                 "paths %s, %d of 180 frames through the worker, differing after frames %s"
                 % (value["paths"], value["shown"], value["differ"][:5]))
    checks.check(value["after"][0] == "page" and not value["differ"],
                 "the frames go on on the page's thread, the same, when the frame worker stops",
                 "path %s after it stopped, the first frame %.0f ms" % tuple(value["after"]))
    checks.check(value["ended"], "destroy() ends the frame worker")
    await page.goto(plain_base + "/index.html?clock=virtual&size=320x240&paused")
    path = await page.evaluate("playground.ravlo.framePath().path")
    await page.goto(base + "/index.html?clock=virtual&size=320x240&paused&frames=page")
    asked = await page.evaluate("playground.ravlo.framePath().path")
    checks.check(path == "page" and asked == "page",
                 "without isolation, or with frameWorker false, the page's thread draws the frames",
                 "without isolation %s, frameWorker false %s" % (path, asked))


async def test_functions(page, base, checks):
    await page.goto(base + "/test/hashes.html", ready="window.RavloCore")
    web = await page.evaluate("RavloCore().then((core) => core.UTF8ToString(core._ravlo_test_function_digests()))",
                              timeout=300)
    native = subprocess.run([os.path.join(NATIVE_BUILD, "tests/win32/ravlo_frame_hashes"), "--functions"],
                            capture_output=True, text=True, timeout=300).stdout
    # Lines "NAME ours DIGEST library DIGEST".
    web_rows = {f[0]: (f[2], f[4]) for f in (line.split() for line in web.splitlines()) if len(f) == 5}
    native_rows = {f[0]: (f[2], f[4]) for f in (line.split() for line in native.splitlines()) if len(f) == 5}
    ours_same = len(native_rows) == 9 and all(web_rows.get(n, ("",))[0] == d[0] for n, d in native_rows.items())
    library_differ = [n for n, d in native_rows.items() if web_rows.get(n, ("", ""))[1] != d[1]]
    checks.check(ours_same, "the elementary functions give the same doubles in the browser and natively",
                 "the C libraries differ in: %s" % (" ".join(library_differ) or "none"))


async def test_heap(page, base, checks):
    await page.goto(base + "/index.html?clock=virtual&size=640x360&paused")
    await steps(page, 300)
    start = await page.evaluate("playground.ravlo.heapBytes()")
    frames = 0
    deadline = time.monotonic() + SOAK_SECONDS
    while time.monotonic() < deadline:
        await steps(page, 60)
        frames += 60
        if frames % 1200 == 0:
            await page.key("m")
    end = await page.evaluate("playground.ravlo.heapBytes()")
    checks.check(end == start, "the wasm heap does not grow over a %d s run" % SOAK_SECONDS,
                 "%d frames at 640x360, heap %d then %d bytes" % (frames, start, end))


# The page's frames against the native build's, each at one thread and at the pool's threads
# (the threaded module, limited to the same count natively), one after the other in one run:
# 640x360 is the size the page renders a large window at by default, 1280x720 and 3840x2160 the
# sizes of the goal.
def profile_lines(profile, frames, top=12):
    """The functions a CPU profile of the page's main thread spent most of its own time in, as
    milliseconds a frame and shares of the whole."""
    nodes = {node["id"]: node["callFrame"] for node in profile["nodes"]}
    spent = {}
    for sample, delta in zip(profile["samples"], profile["timeDeltas"]):
        name = nodes[sample]["functionName"] or "(anonymous)"
        spent[name] = spent.get(name, 0) + delta
    total = sum(spent.values()) or 1
    return ["INFO   %5.1f %%  %6.3f ms a frame  %s" % (100.0 * t / total, t / 1000.0 / frames, name)
            for name, t in sorted(spent.items(), key=lambda item: -item[1])[:top]]


# With RAVLO_WEB_PROFILE=1 the one-thread runs are sampled by Chrome's CPU profiler (the test
# variants carry their functions' names), which shows where the page spends its frame.
async def measure_speed(page, base):
    pool = min(os.cpu_count() or 1, 8)
    profiled = os.environ.get("RAVLO_WEB_PROFILE") == "1"
    for width, height, frames in ((640, 360, 600), (1280, 720, 600), (3840, 2160, 120)):
        for threads in (1, pool):
            factory = "RavloThreadsCore" if threads > 1 else "RavloCore"
            await page.goto(base + ("/test/hashes-threads.html" if threads > 1 else "/test/hashes.html"),
                            ready="window." + factory)
            profiling = profiled and threads == 1
            if profiling:
                await page.send("Profiler.enable")
                await page.send("Profiler.setSamplingInterval", interval=200)
                await page.send("Profiler.start")
            web = await page.evaluate("""%s().then((core) => { const p = core._malloc(16);
              core.stringToUTF8('/library', p, 16); return core._ravlo_test_time_frames(p, %d, %d, %d, %d, 0); })"""
                                      % (factory, width, height, frames, threads), timeout=600)
            lines = profile_lines((await page.send("Profiler.stop", timeout=300))["profile"], frames) if profiling else []
            native = float(subprocess.run([os.path.join(NATIVE_BUILD, "tests/web/ravlo_frame_timing"), str(width),
                                           str(height), str(frames), str(threads)], cwd=SOURCE,
                                          capture_output=True, text=True, timeout=600).stdout)
            print("INFO %dx%d, %d frames, %d thread%s: %.2f ms a frame in the page, %.2f natively (ratio %.2f)"
                  % (width, height, frames, threads, "s" if threads > 1 else "", web, native, web / native), flush=True)
            for line in lines:
                print(line, flush=True)


# The playground in a window of 3840 x 2160 on the page's clock at full resolution (the picture
# 3840 x 2160 too): the frames a second it shows (the browser asks for at most 60), the time of its
# render() calls and of the drawing of the frames on the page's thread (putImageData, in render()
# or where a worker's copy comes back), with and without cross-origin isolation, and the frames
# that came through the frame worker.
WINDOW_TIMING = """(() => { window.renderTime = 0; window.renders = 0; window.drawTime = 0; const ravlo = playground.ravlo;
  const render = ravlo.render.bind(ravlo);
  ravlo.render = (t) => { const start = performance.now(); const ok = render(t);
    window.renderTime += performance.now() - start; window.renders += 1; return ok; };
  const context = ravlo.context, put = context.putImageData.bind(context);
  context.putImageData = (...a) => { const start = performance.now(); put(...a); window.drawTime += performance.now() - start; };
  window.shownBefore = ravlo.framePath().shown; })()"""


async def measure_window_fps(bases):
    browser = Browser(window_size=(3840, 2160))
    try:
        page = await Page.open(browser.page_socket_url())
        for base, what in bases:
            await page.goto(base + "/index.html?size=3840x2160")
            await asyncio.sleep(4)
            width, height, threads = await page.evaluate(
                "[document.getElementById('picture').width, document.getElementById('picture').height,"
                " playground.ravlo.threads()]")
            await page.evaluate(WINDOW_TIMING)
            frames, start = await page.evaluate("playground.frames"), time.monotonic()
            await asyncio.sleep(10)
            frames, seconds = await page.evaluate("playground.frames") - frames, time.monotonic() - start
            spent, drawn, renders, path, shown = await page.evaluate(
                "[window.renderTime, window.drawTime, window.renders, playground.ravlo.framePath().path,"
                " playground.ravlo.framePath().shown - window.shownBefore]")
            with open("/proc/loadavg") as f:
                load = f.read().split()[0]
            print("INFO a %dx%d window, %s, %d thread%s: %.1f frames a second (%.1f through the frame worker),"
                  " render() %.2f ms a frame, drawing on the page's thread %.2f ms a frame (frames by the %s;"
                  " load average %s)" % (width, height, what, threads, "s" if threads > 1 else "", frames / seconds,
                                         shown / seconds, spent / max(renders, 1), drawn / max(renders, 1), path, load),
                  flush=True)
        await page.close()
    finally:
        browser.close()


async def run():
    server = serve(os.path.join(WEB_BUILD, "site"))
    base = "http://127.0.0.1:%d" % server.server_address[1]
    plain = serve(os.path.join(WEB_BUILD, "site"), isolated=False)
    plain_base = "http://127.0.0.1:%d" % plain.server_address[1]
    browser = Browser()
    checks = Checks()
    folder = tempfile.mkdtemp(prefix="ravlo-web-test-")
    try:
        page = await Page.open(browser.page_socket_url())
        await run_product_checks(page, base, checks, folder, WEB_BUILD, SOURCE, write_tone, server)
        if os.environ.get("RAVLO_WEB_ONLY"):
            print("web: %d passed, %d failed" % (checks.passed, checks.failed))
            return checks.failed == 0
        for test in (test_page_loads, test_editor, test_keys, test_settings_persist):
            try:
                await test(page, base, checks)
            except Exception as error:  # a test that could not run is a failed test
                checks.check(False, test.__name__, str(error))
        for test in (test_api, test_flash_guard):
            try:
                await test(page, checks)
            except Exception as error:
                checks.check(False, test.__name__, str(error))
        for test in (test_isolation, test_frame_worker):
            try:
                await test(page, base, plain_base, checks)
            except Exception as error:
                checks.check(False, test.__name__, str(error))
        for test in (test_platform_tests, test_move_blocks, test_move_block_bits, test_text, test_text_lines, test_example_page, test_same_frames, test_functions):
            try:
                await test(page, base, checks)
            except Exception as error:
                checks.check(False, test.__name__, str(error))
        for test in (test_audio_sources, test_demo_records, test_page_host_frames):
            try:
                await test(page, base, checks, folder)
            except Exception as error:
                checks.check(False, test.__name__, str(error))
        for test in (test_heap,):
            try:
                await test(page, base, checks)
            except Exception as error:
                checks.check(False, test.__name__, str(error))
        if os.environ.get("RAVLO_WEB_SPEED") == "1":
            await measure_speed(page, base)
            await measure_window_fps([(base, "isolated"), (plain_base, "not isolated")])
        await page.close()
    finally:
        browser.close()
        server.shutdown()
        plain.shutdown()
        shutil.rmtree(folder, ignore_errors=True)
    print("web: %d passed, %d failed" % (checks.passed, checks.failed))
    return checks.failed == 0


if __name__ == "__main__":
    sys.exit(0 if asyncio.run(run()) else 1)
