"""The browser tests of the page as a visitor meets it: the picture's size and fill, the overlay and
the table, the editor, the audio controls, the keys, the script browser, the links, calm motion, the
site and its server, and the API after destroy(). Each check names what a visitor would see."""
import asyncio
import base64
import json
import os
import socket
import struct
import subprocess
import sys
import time
import zlib

PAGE = "/index.html?clock=virtual&paused"
# The brightness of the canvas: the mean of R, G and B over its pixels.
MEAN_BRIGHTNESS = """(() => { const c = document.getElementById('picture');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; let sum = 0;
  for (let i = 0; i < d.length; i += 4) sum += d[i] + d[i + 1] + d[i + 2];
  return sum / (3 * d.length / 4); })()"""


async def median_brightness(page, seconds=20):
    """The median over the run of each half second's frame brightness, on the virtual clock."""
    values = []
    for _ in range(seconds * 2):
        await steps(page, 30)
        values.append(await page.evaluate(MEAN_BRIGHTNESS))
    values.sort()
    return values[len(values) // 2]


# The frames, and the last of them on the canvas (a worker may still be copying it).
async def steps(page, count):
    await page.evaluate("(() => { for (let i = 0; i < %d; ++i) playground.step(); return playground.ravlo.presented(); })()"
                        % count)


async def names(page):
    return await page.evaluate("playground.ravlo.names()")


async def window_size(page, width, height, mobile=False):
    await page.send("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1,
                    mobile=mobile, screenWidth=width, screenHeight=height)
    await page.send("Emulation.setTouchEmulationEnabled", enabled=mobile, maxTouchPoints=5 if mobile else 1)


# The picture's render size and move script before and after the viewport changes to width x
# height (within a screen of the given size), 30 frames later.
async def picture_across_viewport(page, width, height, mobile, screen):
    picture = "[playground.renderSize(), playground.ravlo.names().move]"
    before = await page.evaluate(picture)
    await page.send("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1,
                    mobile=mobile, screenWidth=screen[0], screenHeight=screen[1])
    await steps(page, 30)
    return before, await page.evaluate(picture)


async def reset_window(page):
    await page.send("Emulation.clearDeviceMetricsOverride")
    await page.send("Emulation.setTouchEmulationEnabled", enabled=False)


def decode_png(data):
    """(width, height, rows of bytes per pixel, bytes per pixel) of an 8-bit RGB or RGBA PNG."""
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    assert depth == 8 and colour in (2, 6), "screenshot format"
    step = 3 if colour == 2 else 4
    raw, at = b"", 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            raw += data[at + 8:at + 8 + length]
        at += 12 + length
    raw = zlib.decompress(raw)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up, corner = previous[i], previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, rows, step


async def screenshot_tenths(page):
    """The mean brightness of each tenth of the screen's height."""
    shot = await page.send("Page.captureScreenshot", format="png")
    width, height, rows, step = decode_png(base64.b64decode(shot["data"]))
    tenths = []
    for t in range(10):
        band = rows[t * height // 10:(t + 1) * height // 10]
        total = sum(sum(row[i] + row[i + 1] + row[i + 2] for i in range(0, width * step, step * 4)) for row in band)
        tenths.append(round(total / (3 * len(band) * (width // 4)), 1))
    return tenths


async def test_picture_size(page, base, checks, info):
    ratios, brightness = [], {}
    for width, height in ((640, 360), (1280, 720), (1920, 1080)):
        await window_size(page, width, height)
        await page.goto(base + PAGE)
        brightness[width] = await median_brightness(page)
        ratios.append(brightness[width] / max(brightness[640], 0.1))
    info("median brightness of the frames over 20 s of the demo track: " + ", ".join(
        "%d wide %.1f (%.2f of 640x360's)" % (w, b, b / max(brightness[640], 0.1)) for w, b in brightness.items()))
    checks.check(min(ratios) >= 0.8, "the picture is as bright at 1280x720 and 1920x1080 as at 640x360",
                 " ".join("%.2f" % r for r in ratios))
    # A resize of the window keeps the picture: the render size and the scripts stay.
    await window_size(page, 1280, 720)
    await page.goto(base + PAGE)
    await steps(page, 400)
    before, after = await picture_across_viewport(page, 900, 700, False, (1280, 720))
    checks.check(before == after, "resizing the window keeps the picture's size and its scripts", "%s / %s" % (before, after))
    await reset_window(page)


async def measure_fps(page, base, info, checks):
    figures = []
    for width, height in ((1280, 720), (1920, 1080), (3840, 2160)):
        await window_size(page, width, height)
        await page.goto(base + "/index.html?clock=virtual")
        await asyncio.sleep(1.0)
        start = await page.evaluate("[playground.frames, performance.now()]")
        await asyncio.sleep(3.0)
        end = await page.evaluate("[playground.frames, performance.now()]")
        fps = (end[0] - start[0]) * 1000 / (end[1] - start[1])
        figures.append(fps)
        info("%dx%d window: %.1f frames a second (headless Chromium, software compositing)" % (width, height, fps))
    checks.check(figures[2] >= 0.8 * figures[0], "a 4K window renders about as many frames a second as 1280x720",
                 " ".join("%.1f" % f for f in figures))
    await reset_window(page)


async def test_phone(page, base, checks, info):
    await window_size(page, 390, 844, mobile=True)
    await page.goto(base + PAGE)
    await page.evaluate("document.body.classList.add('idle')")  # the controls fade when left alone
    await asyncio.sleep(0.6)
    # The brightest each tenth of the height gets over 20 s: a bar above or below the picture
    # stays black throughout.
    brightest = [0] * 10
    for _ in range(10):
        await steps(page, 120)
        brightest = [max(a, b) for a, b in zip(brightest, await screenshot_tenths(page))]
    info("phone upright, the brightest each tenth of the height got over 20 s: %s" % brightest)
    checks.check(min(brightest) > 0.3, "on a phone held upright the picture fills the screen", str(brightest))
    await page.evaluate("document.body.classList.remove('idle')")
    small = await page.evaluate("""[...document.querySelectorAll('#bar button, #bar .button, #bar select, #kinds button')]
      .filter((e) => e.offsetParent !== null).map((e) => [e.id || e.textContent, e.getBoundingClientRect()])
      .filter(([, r]) => r.width < 44 || r.height < 44).map(([n]) => n)""")
    checks.check(not small, "on a phone every control is a touch target of at least 44 px", ", ".join(small[:6]))
    before = await names(page)
    for x0, x1 in ((300, 60),):
        await page.send("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x0, "y": 300}])
        for x in range(x0, x1, -40):
            await page.send("Input.dispatchTouchEvent", type="touchMove", touchPoints=[{"x": x, "y": 305}])
        await page.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
    await steps(page, 240)
    after = await names(page)
    checks.check(after["color"] != before["color"] and after["waveform"] != before["waveform"],
                 "a swipe across the picture changes the scripts", "%s -> %s" % (before, after))
    await page.evaluate("playground.ravlo.lock('color', true)")
    await swipe(page, 60, 300)
    await steps(page, 240)
    back = await names(page)
    await page.evaluate("playground.ravlo.lock('color', false)")
    checks.check(back["color"] == after["color"] and back["waveform"] != after["waveform"],
                 "a swipe back leaves a locked kind's script as it is", "%s -> %s" % (after, back))
    upright, turned = await picture_across_viewport(page, 844, 390, True, (844, 390))
    checks.check(upright == turned, "turning the phone keeps the picture's size and its scripts", "%s / %s" % (upright, turned))
    covered = await page.evaluate("(() => { const r = document.getElementById('kinds').getBoundingClientRect(); return r.width * r.height / (innerWidth * innerHeight); })()")
    checks.check(covered <= 1 / 3, "on a phone on its side the table covers at most a third of the screen", "%.0f%%" % (100 * covered))
    await reset_window(page)


async def swipe(page, x0, x1, y=300):
    await page.send("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x0, "y": y}])
    for x in range(x0, x1, 40 if x1 > x0 else -40):
        await page.send("Input.dispatchTouchEvent", type="touchMove", touchPoints=[{"x": x, "y": y + 5}])
    await page.send("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])


# Each panel as it opens, with the width it would take if the window allowed (its text unwrapped),
# and whether it stays within the window below the bar.
PANEL_FITS = """(() => { const bar = document.getElementById('bar').getBoundingClientRect().bottom; const out = {};
  for (const id of ['help', 'ended']) { const e = document.getElementById(id); e.hidden = false; const r = e.getBoundingClientRect();
    e.style.width = 'max-content'; const natural = e.getBoundingClientRect().width; e.style.width = ''; e.hidden = true;
    out[id] = {width: Math.round(r.width), natural: Math.round(natural), within: r.top >= bar - 1 && r.bottom <= innerHeight + 1
      && r.left >= 0 && r.right <= innerWidth + 1}; }
  return out; })()"""
# The distance of each bar control's label from the middle of its box, and the box's height.
LABELS_CENTRED = """[...document.querySelectorAll('#bar > button, #bar > .button')].filter((e) => e.offsetParent !== null).map((e) => {
  const box = e.getBoundingClientRect(); const range = document.createRange(); range.selectNodeContents(e.firstChild);
  const text = range.getBoundingClientRect();
  return [e.id, Math.round(Math.abs((text.top + text.bottom - box.top - box.bottom) / 2)), Math.round(box.height)]; })"""


def contrast(rows, width, step):
    """The contrast ratio (as accessibility guidelines reckon it) of the colour most unlike the
    commonest one, the text on its background, in a screenshot's pixels."""
    def luminance(colour):
        linear = [c / 3294 if c <= 10 else ((c / 255 + 0.055) / 1.055) ** 2.4 for c in colour]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]
    counts = {}
    for row in rows:
        for i in range(0, width * step, step):
            counts[row[i:i + 3]] = counts.get(row[i:i + 3], 0) + 1
    background = luminance(max(counts, key=counts.get))
    text = max((luminance(c) for c in counts), key=lambda l: abs(l - background))
    return (max(text, background) + 0.05) / (min(text, background) + 0.05)


LIGHT = "(declare init (set $useHSV 1))\n(declare color (set $h 0.15) (set $s 0.2) (set $v 1))\n"


async def test_contrast(page, base, checks):
    """The bar's status and the table's names over a picture as light as it gets."""
    await window_size(page, 1280, 720)
    await page.goto(base + PAGE)
    await page.evaluate("playground.ravlo.setScript('color', %r, 'light.rcs'); playground.ravlo.lock('color', true)" % LIGHT)
    await steps(page, 200)
    await page.evaluate("playground.updateNames(); playground.status('Demo track')")
    ratios = {}
    for name, selector in (("status", "#status"), ("table", "#kinds tr[data-kind=color] td.name")):
        box = await page.evaluate("(() => { const r = document.querySelector(%r).getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()" % selector)
        shot = await page.send("Page.captureScreenshot", format="png", clip={"x": box[0], "y": box[1], "width": box[2], "height": box[3], "scale": 1})
        width, height, rows, step = decode_png(base64.b64decode(shot["data"]))
        ratios[name] = round(contrast(rows, width, step), 1)
    checks.check(min(ratios.values()) >= 4.5, "the bar's and the table's text is readable over a light picture (contrast 4.5 or more)", str(ratios))
    await page.reload()
    said = await page.evaluate("document.getElementById('status').textContent")
    checks.check("Demo track" in said and "file" in said, "a first visit is told how to hear the music", said)
    shown = []
    for _ in range(2):
        box = await page.evaluate("(() => { const r = document.getElementById('fullscreen').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        for kind in ("mousePressed", "mouseReleased"):
            await page.send("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1], button="left", clickCount=1)
        await asyncio.sleep(0.5)
        shown.append(await page.evaluate("[!!document.fullscreenElement, document.getElementById('fullscreen').textContent]"))
    checks.check(shown == [[True, "Leave full screen"], [False, "Full screen"]], "the full-screen button says when it leaves full screen", str(shown))
    # A click on Demo track, then the pointer rests on the picture: the controls fade after a while.
    box = await page.evaluate("(() => { const r = document.getElementById('demo').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
    for kind in ("mousePressed", "mouseReleased"):
        await page.send("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1], button="left", clickCount=1)
    await page.send("Input.dispatchMouseEvent", type="mouseMoved", x=640, y=360)
    await asyncio.sleep(3.6)
    faded = await page.evaluate("[document.body.classList.contains('idle'), document.activeElement.id]")
    checks.check(faded[0], "the controls fade when left alone after a click on one of them", str(faded))
    await reset_window(page)


HOLD = "Movemap Hold Time (1/10ths of seconds)"
TITLES = "Show Titles (True-False)"


async def test_setting_values(page, base, checks):
    """A value the module would read as another (it takes "abc" as its shortest hold) is refused
    with a message, from the settings panel and from a link; switches are check boxes."""
    await page.goto(base + PAGE)
    typed = await page.evaluate("""(() => { const input = document.querySelector('[data-key="%s"]'); input.value = 'abc';
      input.dispatchEvent(new Event('change')); return [playground.ravlo.setting('%s'), input.value,
      document.getElementById('status').textContent]; })()""" % (HOLD, HOLD))
    checks.check(typed[0] == "150" and typed[1] == "150" and "whole number" in typed[2],
                 "a setting the module cannot take as typed is refused with a message", str(typed))
    switch = await page.evaluate("""(() => { const box = document.querySelector('[data-key="%s"]'); const type = box.type;
      box.checked = false; box.dispatchEvent(new Event('change')); return [type, playground.ravlo.setting('%s')]; })()""" % (TITLES, TITLES))
    left_out = await page.evaluate("playground.applySettings({%r: 'abc', %r: '99'})" % (HOLD, "Particle Chance per Frame (0-100)"))
    checks.check(switch == ["checkbox", "False"] and left_out == [HOLD],
                 "True-False settings are check boxes, and a link's unusable setting is left out", "%s %s" % (switch, left_out))
    await page.evaluate("localStorage.clear()")


async def test_phone_panels(page, base, checks):
    await window_size(page, 390, 844, mobile=True)
    await page.goto(base + PAGE)
    fits = await page.evaluate(PANEL_FITS)
    narrow = {k: v for k, v in fits.items() if not v["within"] or v["width"] < min(v["natural"], 390 - 20) - 1}
    checks.check(not narrow, "on a phone the keys and the end of a track open across the screen, below the bar", str(fits))
    # The controls of every panel too; a check box's target is its whole label.
    small = await page.evaluate("""(async () => { const small = [];
      for (const open of [() => playground.openSettings(true), () => playground.openBrowser(), () => playground.openEditor()]) {
        await open();
        for (const e of document.querySelectorAll('.panel:not([hidden]) :is(button, input, select)')) {
          const r = (e.type === 'checkbox' ? e.closest('label') || e : e).getBoundingClientRect();
          if (e.offsetParent !== null && (r.width < 44 || r.height < 44)) small.push(e.id || e.dataset.key || e.textContent.slice(0, 20));
        }
        playground.closePanels(); }
      return [...new Set(small)]; })()""")
    checks.check(not small, "on a phone the controls of the panels are touch targets of at least 44 px too", ", ".join(small[:6]))
    # The editor lies over the table on a phone: the table must not show through it.
    await page.evaluate("playground.openEditor('move', 'empty.rms', '')")
    table = await page.evaluate("(() => { const r = document.getElementById('kinds').getBoundingClientRect(); return {x: r.x, y: r.y, width: r.width, height: r.height, scale: 1}; })()")
    seen = []
    for visibility in ("visible", "hidden"):
        await page.evaluate("document.getElementById('kinds').style.visibility = %r" % visibility)
        seen.append((await page.send("Page.captureScreenshot", format="png", clip=table))["data"])
    await page.evaluate("document.getElementById('kinds').style.visibility = ''; playground.closeEditor()")
    checks.check(seen[0] == seen[1], "on a phone the table does not show through the editor that lies over it")
    labels = await page.evaluate(LABELS_CENTRED)
    heights = {h for _, _, h in labels}
    off = [l for l in labels if l[1] > 3]
    checks.check(not off and len(heights) == 1, "on a phone every control of the bar has the same height, its label in the middle",
                 "off centre %s, heights %s" % (off, sorted(heights)))
    await reset_window(page)


async def test_overlay_and_table(page, base, checks):
    await window_size(page, 640, 360)
    await page.goto(base + PAGE)
    await steps(page, 200)
    await page.evaluate("document.getElementById('picture').click()")
    overlay = await page.evaluate("""(() => { const o = document.getElementById('names-overlay'); const r = o.getBoundingClientRect();
      return {shown: !o.hidden, lines: [...o.children].map((c) => c.textContent), inside: r.top >= 0 && r.bottom <= innerHeight
        && r.left >= 0 && r.right <= innerWidth, clipped: [...o.children].some((c) => c.getBoundingClientRect().bottom > r.bottom + 1)}; })()""")
    checks.check(overlay["shown"] and overlay["inside"] and not overlay["clipped"] and len(overlay["lines"]) == 5
                 and overlay["lines"][4].startswith("Particle:"),
                 "a click lists the scripts of all four kinds, within the picture", str(overlay))
    # The particle row over 90 s: never blank once named, never changing back and forth.
    shown, changes, blank, quick = [], 0, 0, 0
    last_change = -100
    for k in range(360):
        await steps(page, 15)
        await page.evaluate("playground.updateNames()")
        text = await page.evaluate("document.querySelector('#kinds tr[data-kind=particle] td.name').textContent")
        if shown and text != shown[-1]:
            changes += 1
            quick += k - last_change < 4
            last_change = k
        if shown and text == "—":
            blank += 1
        shown.append(text)
    checks.check(blank == 0 and quick == 0, "the particle row does not flicker",
                 "%d changes in 90 s, %d to blank, %d within a second of the last" % (changes, blank, quick))
    await page.evaluate("playground.ravlo.lock('color', true)")
    kept = (await names(page))["color"]
    await page.evaluate("document.querySelector('#kinds tr[data-kind=color] .key-next').click()")
    await steps(page, 400)
    checks.check((await names(page))["color"] != kept and await page.evaluate("playground.ravlo.locked('color')"),
                 "the next button on a locked kind changes its script and keeps it locked", kept)
    rects = "JSON.stringify([...document.querySelectorAll('#bar > *, #kinds')].map((e) => e.getBoundingClientRect()))"
    first = await page.evaluate(rects)
    await page.evaluate("playground.status('ok')")
    await page.evaluate("playground.status('a much longer status line than before, to see whether the bar moves'); playground.ravlo.next('move')")
    await steps(page, 300)
    await page.evaluate("playground.updateNames()")
    second = await page.evaluate(rects)
    moved = [i for i, (a, b) in enumerate(zip(json.loads(first), json.loads(second))) if a != b]
    checks.check(first == second, "the bar and the table do not move as names change",
                 "moved: " + "; ".join("%d %s -> %s" % (i, json.loads(first)[i], json.loads(second)[i]) for i in moved[:3]))
    await reset_window(page)


async def test_loading(page, base, checks):
    await page.goto(base + PAGE)
    before = await page.evaluate("!document.getElementById('loading').hidden")
    await steps(page, 1)
    after = await page.evaluate("document.getElementById('loading').hidden")
    blocked = await page.evaluate("""(async () => { const canvas = document.createElement('canvas');
      const ravlo = await Ravlo.create(canvas, {storageKey: null}); const t = performance.now();
      const ready = ravlo.useDemoTrack(); const held = performance.now() - t; await ready; ravlo.destroy(); return held; })()""")
    checks.check(before and after, "a loading indicator shows until the first frame")
    checks.check(blocked < 50, "the demo track is made off the page's thread", "useDemoTrack held the page %.0f ms" % blocked)


WARNED = "(declare init (set $useHSV 1))\n(declare color (set $h $nothing) (set $s 1) (set $v $value))\n"


async def test_code_editor(page, base, checks, source):
    await page.goto(base + PAGE)
    with open(os.path.join(source, "WaveForm", "nested_squares.rws"), encoding="utf-8") as f:
        long_text = f.read()
    await page.evaluate("playground.openEditor('waveform', 'nested_squares.rws', %r)" % long_text)
    last = long_text.rstrip("\n").split("\n")[-1].strip()
    scrolled = await page.evaluate("""(async () => { const s = document.querySelector('#editor .cm-scroller'); s.scrollTop = s.scrollHeight;
      await new Promise((r) => setTimeout(r, 200)); return [...document.querySelectorAll('#editor .cm-line')].map((l) => l.textContent.trim()); })()""")
    checks.check(last in scrolled, "a long script shows to its last line when scrolled", last)
    styled = await page.evaluate("""[...document.querySelectorAll('#editor .cm-line span')].filter((s) => s.className).map((s) => s.textContent)""")
    checks.check("declare" in styled and any(w.lower() in ("sin", "cos", "line", "if", "set") for w in styled),
                 "the editor highlights Rembic's words", ", ".join(styled[:8]))
    await page.evaluate("playground.openEditor('color', 'warned.rcs', %r)" % WARNED)
    result = await page.evaluate("playground.applyEditor()")
    await asyncio.sleep(0.3)
    drawn = await page.evaluate("document.querySelectorAll('#editor .cm-lintRange-warning').length")
    checks.check(result["warnings"] and result["warnings"][0]["line"] == 2 and drawn >= 1,
                 "the checker's warnings show at their lines in the editor", str(result["warnings"]))
    # Tab indents, undo takes it back, Ctrl+F opens the search, a bracket's match is marked.
    await page.evaluate("""(() => { const v = playground.editor.view; v.focus(); v.dispatch({selection: {anchor: 0}}); })()""")
    await page.send("Input.dispatchKeyEvent", type="keyDown", key="Tab", code="Tab", windowsVirtualKeyCode=9)
    await page.send("Input.dispatchKeyEvent", type="keyUp", key="Tab", code="Tab", windowsVirtualKeyCode=9)
    indented = await page.evaluate("playground.editorText()")
    for kind in ("keyDown", "keyUp"):
        await page.send("Input.dispatchKeyEvent", type=kind, key="z", code="KeyZ", modifiers=2, windowsVirtualKeyCode=90)
    undone = await page.evaluate("playground.editorText()")
    for kind in ("keyDown", "keyUp"):
        await page.send("Input.dispatchKeyEvent", type=kind, key="f", code="KeyF", modifiers=2, windowsVirtualKeyCode=70)
    search = await page.evaluate("!!document.querySelector('#editor .cm-search')")
    matching = await page.evaluate("""(() => { const v = playground.editor.view; v.focus(); v.dispatch({selection: {anchor: 1}});
      return document.querySelectorAll('#editor .cm-matchingBracket').length; })()""")
    checks.check(indented.startswith("  (declare") and undone == WARNED and search and matching >= 1,
                 "the editor indents with Tab, undoes, searches and matches brackets",
                 "%r %s %s %d" % (indented[:12], undone == WARNED, search, matching))


async def test_script_choice(page, base, checks):
    await page.goto(base + PAGE)
    await steps(page, 300)
    running = (await names(page))["move"]
    await page.evaluate("document.getElementById('editor-kind').value = 'move'; playground.openEditor()")
    opened = await page.evaluate("document.getElementById('editor-name').value")
    checks.check(opened == running and running, "the editor opens on the kind's running script", "%s / %s" % (opened, running))
    choice = await page.evaluate("""(() => { const s = document.getElementById('editor-script');
      const pick = [...s.options].map((o) => o.value).find((v) => v !== %r);
      s.value = pick; s.dispatchEvent(new Event('change')); return pick; })()""" % running)
    await steps(page, 400)
    shown = await page.evaluate("document.getElementById('editor-script').value")
    checks.check((await names(page))["move"] == choice and shown == choice,
                 "choosing a script in the editor's list runs it, and the list stays on it", "%s %s" % (choice, shown))
    await page.evaluate("(() => { const v = playground.editor.view; v.focus(); v.dispatch({selection: {anchor: v.state.doc.length}}); })()")
    await page.send("Input.insertText", text="\n(declare move (set $x (oops")
    await asyncio.sleep(0.6)
    await page.evaluate("document.getElementById('editor-close').click()")
    await page.evaluate("document.getElementById('toggle-editor').click()")
    await page.wait_for("!document.getElementById('editor').hidden && document.getElementById('editor-errors').textContent", 10)
    reopened = await page.evaluate("[playground.editorText().endsWith('(oops'), document.getElementById('editor-errors').textContent]")
    checks.check(reopened[0] and reopened[1].startswith("line "),
                 "closing the editor keeps an unsaved edit, and reopening shows it with its errors", str(reopened))
    refused = []
    for name in ("", "a/b", ".hidden"):
        said = await page.evaluate("""(async () => { document.getElementById('editor-name').value = %r;
          const kept = await playground.keepScript(); return [kept, document.getElementById('status').textContent]; })()""" % name)
        refused.append(said[0] is False and said[1] != "")
    checks.check(all(refused), "an empty or invalid script name is refused with a message")
    await page.evaluate("playground.openEditor('color', 'first.rcs', %r)" % WARNED)
    await page.evaluate("playground.keepScript()")
    await page.evaluate("document.getElementById('editor-name').value = 'second.rcs'; playground.renameScript()")
    await page.reload()
    renamed = await page.evaluate("playground.ravlo.scripts('color')")
    await page.evaluate("""window.confirm = () => true; document.getElementById('editor-kind').value = 'color';
      playground.openEditor('color', 'second.rcs', %r).then(() => { document.getElementById('editor-script').value = 'second.rcs';
      playground.deleteScript(); })""" % WARNED)
    await page.reload()
    deleted = await page.evaluate("playground.ravlo.scripts('color')")
    checks.check("second.rcs" in renamed and "first.rcs" not in renamed and "second.rcs" not in deleted,
                 "a kept script can be renamed and deleted, and it stays so after a reload")
    await page.evaluate("localStorage.clear()")


async def test_keep_store(page, base, checks):
    await page.goto(base + PAGE)
    await page.evaluate("""localStorage.setItem('ravlo.userScripts', JSON.stringify({'Moves/../escape.rms': 'x',
      'Color/number.rcs': 5, 'Sounds/other.txt': 'y'}))""")
    await page.reload()
    said = await page.evaluate("document.getElementById('status').textContent")
    await page.evaluate("playground.openEditor('color', 'fresh.rcs', %r).then(() => playground.keepScript())" % WARNED)
    await asyncio.sleep(0.5)
    kept = await page.evaluate("Object.keys(JSON.parse(localStorage.getItem('ravlo.userScripts')))")
    checks.check(set(kept) == {"Moves/../escape.rms", "Color/number.rcs", "Sounds/other.txt", "Color/fresh.rcs"}
                 and "escape.rms" in said, "keeping a script keeps the store's entries it cannot load, and says so", said)
    await page.evaluate("localStorage.clear()")


async def test_audio_controls(page, base, checks, folder, write_tone):
    await page.goto(base + PAGE)
    tone = os.path.join(folder, "short.wav")
    write_tone(tone, seconds=1)
    with open(tone, "rb") as f:
        data = base64.b64encode(f.read()).decode()
    dropped = await page.evaluate("""(async () => { const bytes = Uint8Array.from(atob(%r), (c) => c.charCodeAt(0));
      const dt = new DataTransfer(); dt.items.add(new File([bytes], 'dropped.wav', {type: 'audio/wav'}));
      window.dispatchEvent(new DragEvent('drop', {dataTransfer: dt, cancelable: true}));
      for (let i = 0; i < 50 && playground.player.what !== 'dropped.wav'; ++i) await new Promise((r) => setTimeout(r, 100));
      return playground.player.what; })()""" % data)
    checks.check(dropped == "dropped.wav", "an audio file dropped on the page plays", dropped)
    await page.wait_for("!document.getElementById('ended').hidden", 10)
    ended = await page.evaluate("document.getElementById('ended-text').textContent")
    await page.evaluate("document.getElementById('again').click()")
    again = await page.evaluate("playground.player.playing")
    checks.check("ended" in ended and again, "a file's end is said, and it can be played again", ended)
    document = await page.send("DOM.getDocument")
    node = await page.send("DOM.querySelector", nodeId=document["root"]["nodeId"], selector="#file")
    picks = []
    for _ in range(2):
        await page.evaluate("playground.player.what = ''")
        await page.send("DOM.setFileInputFiles", files=[tone], nodeId=node["nodeId"])
        await page.wait_for("playground.player.what === 'short.wav'", 10)
        picks.append(True)
    checks.check(len(picks) == 2, "picking the same file again plays it again")
    controls = await page.evaluate("""(async () => { await playground.playDemo(); const p = playground.player;
      playground.togglePlay(); const paused = !p.playing; const seek = document.getElementById('seek');
      seek.value = '20'; seek.dispatchEvent(new Event('input')); const at = playground.position();
      playground.togglePlay(); const volume = document.getElementById('volume'); volume.value = '0.25';
      volume.dispatchEvent(new Event('input')); return [paused, at, p.playing, p.gain.gain.value]; })()""")
    checks.check(controls[0] and abs(controls[1] - 20) < 0.5 and controls[2] and abs(controls[3] - 0.25) < 0.01,
                 "the demo track pauses, plays, seeks and changes its volume", str(controls))
    refused = await page.evaluate("""(async () => { const real = navigator.mediaDevices.getUserMedia;
      navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException('Permission denied', 'NotAllowedError'));
      await playground.toggleMicrophone(); navigator.mediaDevices.getUserMedia = real;
      return [playground.player.playing, document.getElementById('status').textContent]; })()""")
    checks.check(refused[0] and "goes on" in refused[1], "a refused microphone leaves the music playing", refused[1])
    switched = await page.evaluate("""(async () => { await playground.toggleMicrophone(); const on = !!playground.stream;
      await playground.toggleMicrophone(); return [on, !!playground.stream,
      document.getElementById('microphone').getAttribute('aria-pressed')]; })()""")
    checks.check(switched == [True, False, "false"], "the microphone can be switched off", str(switched))
    capture = await page.evaluate("""(async () => { const real = navigator.mediaDevices.getDisplayMedia;
      navigator.mediaDevices.getDisplayMedia = undefined; await playground.toggleCapture();
      const missing = document.getElementById('status').textContent; navigator.mediaDevices.getDisplayMedia = real;
      return missing; })()""")
    checks.check("cannot share" in capture, "tab audio says so where the browser cannot share it", capture)


async def test_keys_and_names(page, base, checks):
    await page.goto(base + PAGE)
    await steps(page, 300)
    taken = await page.evaluate("""(() => ['c', 'p', 'f', 'm'].map((key) => { const e = new KeyboardEvent('keydown',
      {key, ctrlKey: true, bubbles: true, cancelable: true}); document.body.dispatchEvent(e); return e.defaultPrevented; }))()""")
    checks.check(taken == [False] * 4, "keys with Ctrl are left to the browser", str(taken))
    before = await names(page)
    await page.key("r")
    await steps(page, 300)
    after = await names(page)
    checks.check(after["move"] != before["move"] and after["color"] != before["color"], "R changes every unlocked kind")
    await page.key("b")
    await page.key("c")
    banned = await page.evaluate("document.getElementById('status').textContent")
    await page.key("s")
    await page.key("w")
    favourite = await page.evaluate("[document.getElementById('status').textContent, localStorage.getItem('ravlo.settings.marks') || '']")
    checks.check(banned.startswith("banned Color/") and favourite[0].startswith("favourite: WaveForm/")
                 and banned[len("banned "):] in favourite[1], "B and S ban and mark favourites, kept in the browser",
                 "%s; %s" % (banned, favourite[0]))
    await page.evaluate("document.getElementById('help-button').click()")
    help_shown = await page.evaluate("!document.getElementById('help').hidden && document.getElementById('help').textContent.includes('R')")
    checks.check(help_shown, "the help button shows the keys")
    unnamed = await page.evaluate("""[...document.querySelectorAll('button, input, select')].filter((e) => {
      const text = (e.getAttribute('aria-label') || e.textContent || '').trim();
      return !text && !(e.labels && e.labels.length && e.labels[0].textContent.trim()); }).map((e) => e.id || e.outerHTML.slice(0, 60))""")
    checks.check(not unnamed, "every control has an accessible name", ", ".join(unnamed[:5]))
    await page.evaluate("localStorage.clear()")


async def test_browser(page, base, checks):
    await page.goto(base + PAGE)
    await page.evaluate("playground.openBrowser()")
    await page.wait_for("document.querySelectorAll('#browser-list li').length > 0", 10)
    listed = await page.evaluate("""(() => { const items = [...document.querySelectorAll('#browser-list li')];
      return {count: items.length, thumbs: items.filter((i) => i.querySelector('.thumb').style.backgroundImage).length,
        described: items.filter((i) => !i.textContent.includes('(no description)')).length}; })()""")
    total = await page.evaluate("Ravlo.kinds.reduce((n, k) => n + playground.ravlo.scripts(k).length, 0)")
    await page.evaluate("document.getElementById('browser-search').value = 'butterfly'; document.getElementById('browser-search').dispatchEvent(new Event('input'))")
    found = await page.evaluate("[...document.querySelectorAll('#browser-list li')].filter((i) => !i.hidden).map((i) => i.querySelector('.script-name').textContent)")
    await page.evaluate("[...document.querySelectorAll('#browser-list li')].find((i) => !i.hidden).querySelector('button').click()")
    await steps(page, 400)
    running = (await names(page))["move"]
    closed = await page.evaluate("document.getElementById('browser').hidden")
    checks.check(closed, "the script browser steps aside for the script picked in it, so that it is seen")
    await page.evaluate("playground.openBrowser()")
    checks.check(listed["count"] == total and listed["thumbs"] == total and listed["described"] == total,
                 "the script browser lists every script with its description and a picture", str(listed))
    checks.check(found == ["butterfly.rms"] and running == "butterfly.rms", "the browser finds a script, and one click runs it",
                 "%s %s" % (found, running))
    await page.evaluate("""(() => { document.getElementById('picture').style.visibility = 'hidden';
      document.getElementById('browser-search').value = 'no such thing';
      document.getElementById('browser-search').dispatchEvent(new Event('input')); })()""")
    said = await page.evaluate("(() => { const none = document.getElementById('browser-none'); return none && !none.hidden ? none.textContent : ''; })()")
    table = await page.evaluate("(() => { const r = document.getElementById('kinds').getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()")
    shot = await page.send("Page.captureScreenshot", format="png",
                           clip={"x": table[0] + 4, "y": table[1] + 4, "width": table[2] - 8, "height": table[3] - 8, "scale": 1})
    width, height, rows, step = decode_png(base64.b64decode(shot["data"]))
    colours = {row[i:i + 3] for row in rows for i in range(0, width * step, step)}
    checks.check("no such thing" in said and len(colours) == 1,
                 "a search that finds nothing says so, and nothing behind the browser shows through it",
                 "%r, %d colours where the table lies behind" % (said, len(colours)))
    await page.evaluate("playground.openEditor('color', 'own.rcs', %r).then(() => playground.keepScript())" % WARNED)
    await page.evaluate("playground.closeEditor(); playground.closeBrowser(); playground.openBrowser()")
    await page.wait_for("document.querySelectorAll('#browser-list li').length > 0", 10)
    own = await page.evaluate("""[...document.querySelectorAll('#browser-list li')]
      .filter((i) => i.querySelector('.script-name').textContent === 'own.rcs').map((i) => i.querySelector('.thumb').textContent)""")
    checks.check(own and own[0].strip(), "a kept script, which has no picture yet, says so in the browser", str(own))
    # Esc closes the browser, whose search field has the focus, and the editor while one types in it.
    for kind in ("keyDown", "keyUp"):
        await page.send("Input.dispatchKeyEvent", type=kind, key="Escape", code="Escape", windowsVirtualKeyCode=27)
    browser_closed = await page.evaluate("document.getElementById('browser').hidden")
    await page.evaluate("playground.openEditor('color', 'own.rcs', %r).then(() => playground.editor.view.focus())" % WARNED)
    for kind in ("keyDown", "keyUp"):
        await page.send("Input.dispatchKeyEvent", type=kind, key="Escape", code="Escape", windowsVirtualKeyCode=27)
    editor_closed = await page.evaluate("document.getElementById('editor').hidden")
    checks.check(browser_closed and editor_closed, "Esc closes the script browser and the editor though they have the focus",
                 "browser %s, editor %s" % (browser_closed, editor_closed))
    await page.evaluate("localStorage.clear()")


async def test_share(page, base, checks):
    await page.goto(base + PAGE)
    await steps(page, 300)
    await page.evaluate("playground.ravlo.setting('Letter Box Percentage (10-100)', '80')")
    link = await page.evaluate("playground.setLink()")
    shared = await names(page)
    await page.evaluate("localStorage.clear()")
    await page.reload()
    await steps(page, 50)
    await page.evaluate("location.hash = %r" % link[link.index("#"):])
    await page.wait_for("document.getElementById('status').textContent.startsWith('Opened the link')", 20)
    await steps(page, 900)
    now = await names(page)
    setting = await page.evaluate("playground.ravlo.setting('Letter Box Percentage (10-100)')")
    checks.check(all(now[k] == shared[k] for k in ("move", "color", "waveform")) and setting == "80",
                 "a share link opened in an open tab brings the set and its settings", "%s / %s %s" % (shared, now, setting))
    bad = []
    for hash_, expected in (("#set=" + base64.urlsafe_b64encode(b'{"scripts":{"sound":{"name":"a.rms","text":"x"}}}').decode(), "unknown kind"),
                            ("#set=@@not-base64", "not carry readable"),
                            ("#script=move:x.rms:" + base64.urlsafe_b64encode(b"\n" * 1400000).decode(), "too large")):
        start = time.monotonic()
        await page.evaluate("location.hash = %r" % hash_)
        try:
            await page.wait_for("document.getElementById('status').textContent.includes(%r)" % expected, 10)
            bad.append(time.monotonic() - start < 3)
        except RuntimeError:
            bad.append(False)
    checks.check(all(bad), "a link with an unknown kind, bad data or a huge payload is refused with a message, at once", str(bad))
    await page.evaluate("localStorage.clear()")


async def test_calm(page, base, checks):
    await page.send("Emulation.setEmulatedMedia", features=[{"name": "prefers-reduced-motion", "value": "reduce"}])
    await page.goto(base + PAGE)
    hold = await page.evaluate("[playground.ravlo.setting('Movemap Hold Time (1/10ths of seconds)'), playground.ravlo.keptSetting('Movemap Hold Time (1/10ths of seconds)')]")
    stored = await page.evaluate("localStorage.getItem('ravlo.settings')")
    await page.key("r")
    said = await page.evaluate("document.getElementById('status').textContent")
    await page.send("Emulation.setEmulatedMedia", features=[])
    checks.check(int(hold[0]) == 3 * int(hold[1]) and ("=" + hold[1]) in stored and "faded" in said,
                 "with reduced motion the scripts change more slowly and without cuts", "%s, %s" % (hold, said))
    await page.evaluate("localStorage.clear()")


async def test_site(page, base, checks, web_build):
    site = os.path.join(web_build, "site")
    files = sorted(os.listdir(site))
    leaked = [n for n in files if n.endswith((".txt", ".ninja", ".a", ".cmake")) or n.startswith(("CMake", "ravlo-test", "ravlo-platform"))]
    import urllib.request
    import urllib.error
    try:
        urllib.request.urlopen(base + "/CMakeCache.txt", timeout=5)
        cache = True
    except urllib.error.HTTPError:
        cache = False
    request = urllib.request.Request(base + "/ravlo.wasm", headers={"Accept-Encoding": "gzip"})
    with urllib.request.urlopen(request, timeout=5) as answer:
        encoding = answer.headers.get("Content-Encoding")
    checks.check(not leaked and not cache and encoding == "gzip" and "manifest.webmanifest" in files and "sw.js" in files
                 and "LICENSE" in files,
                 "the site folder holds only the site, precompressed, with a manifest, a service worker and the licence",
                 "leaked %s, CMakeCache served %s, wasm %s" % (leaked, cache, encoding))
    await page.goto(base + "/index.html")
    await page.wait_for("navigator.serviceWorker.controller || navigator.serviceWorker.ready.then(() => true)", 20)
    await page.evaluate("navigator.serviceWorker.ready")
    await page.reload()
    await page.send("Network.enable")
    await page.send("Network.emulateNetworkConditions", offline=True, latency=0, downloadThroughput=-1, uploadThroughput=-1)
    try:
        await page.reload(timeout=30)
        await asyncio.sleep(1)
        offline = await page.evaluate("playground.frames > 0")
    except RuntimeError:
        offline = False
    await page.send("Network.emulateNetworkConditions", offline=False, latency=0, downloadThroughput=-1, uploadThroughput=-1)
    isolated = await page.evaluate("crossOriginIsolated")
    await page.evaluate("navigator.serviceWorker.getRegistrations().then((r) => Promise.all(r.map((x) => x.unregister())))")
    await page.evaluate("caches.keys().then((k) => Promise.all(k.map((n) => caches.delete(n))))")
    checks.check(offline and isolated, "the installed page starts offline, cross-origin isolated by its worker",
                 "offline %s, isolated %s" % (offline, isolated))


def test_port_in_use(checks, source):
    taken = socket.socket()
    taken.bind(("127.0.0.1", 0))
    taken.listen(1)
    port = taken.getsockname()[1]
    run = subprocess.run([sys.executable, os.path.join(source, "web", "serve.py"), os.path.join(source, "web"), str(port)],
                         capture_output=True, text=True, timeout=30)
    taken.close()
    lines = run.stderr.strip().splitlines()
    checks.check(run.returncode != 0 and len(lines) == 1 and "RAVLO_WEB_PORT" in lines[0] and "Traceback" not in run.stderr,
                 "a port in use gives a one-line message naming RAVLO_WEB_PORT", run.stderr.strip()[:200])


async def test_api_lifecycle(page, base, checks):
    await page.goto(base + PAGE)
    value = await page.evaluate("""(async () => { const canvas = document.createElement('canvas'); canvas.width = 320; canvas.height = 240;
      const ravlo = await Ravlo.create(canvas, {storageKey: null, clock: 'virtual'}); const start = ravlo.heapBytes();
      ravlo.render(0); const small = ravlo.heapBytes(); canvas.width = 3840; canvas.height = 2160; ravlo.render(20);
      const large = ravlo.heapBytes(); ravlo.destroy(); ravlo.destroy();
      const calls = [() => ravlo.names(), () => ravlo.next('move'), () => ravlo.setScript('move', '')].map((f) => {
        try { f(); return 'no error'; } catch (e) { return (e instanceof TypeError ? 'TypeError: ' : '') + e.message; } });
      return {start, small, large, rendered: ravlo.render(40), calls}; })()""")
    checks.check(all(c.startswith("Ravlo:") for c in value["calls"]) and value["rendered"] is False,
                 "calls after destroy() are refused with a clear error", "; ".join(value["calls"]))
    checks.check(value["start"] < 64 * 1024 * 1024 and value["large"] > value["small"],
                 "an instance's memory starts under 64 MB and grows with the picture",
                 "%.1f MB at start, %.1f MB at 320x240, %.1f MB at 3840x2160" % tuple(v / 1048576 for v in (value["start"], value["small"], value["large"])))


async def test_long_compile(page, base, checks):
    await page.goto(base + PAGE)
    huge = "(declare color (set $h 0.5))" + "\n" * 1400000
    held = await page.evaluate("""(async () => { await playground.openEditor('color', 'huge.rcs', 'x');
      playground.setEditorText(%r); const t = performance.now(); const r = await playground.applyEditor();
      return [performance.now() - t, r.errors.length ? r.errors[0].message : '', playground.ravlo.names().color]; })()""" % huge, timeout=120)
    checks.check(held[0] < 2000 and ("lines" in held[1] or "larger" in held[1]) and held[2] != "huge.rcs",
                 "a huge script in the editor is not compiled on the page's thread", "%.0f ms, %s" % (held[0], held[1]))


async def measure_first_visit(page, base, info, server):
    """The first lit frame over a slow connection (1.6 Mbit/s down, 150 ms latency) with an empty
    cache, and the bytes the server sent for the visit (the page's worker loads the module too)."""
    await page.goto(base + "/example.html", ready="true")
    await page.evaluate("navigator.serviceWorker.getRegistrations().then((r) => Promise.all(r.map((x) => x.unregister())))")
    await page.send("Network.enable")
    await page.send("Network.clearBrowserCache")
    await page.send("Network.emulateNetworkConditions", offline=False, latency=150, downloadThroughput=200000,
                    uploadThroughput=100000)
    await page.evaluate("window.leftByTheTest = true")
    sent = server.sent[0]
    start = time.monotonic()
    await page.send("Page.navigate", url=base + "/index.html?clock=virtual")
    await page.wait_for("!window.leftByTheTest && window.playground && playground.frames > 0", 120)
    lit = time.monotonic() - start
    await asyncio.sleep(2)
    await page.send("Network.emulateNetworkConditions", offline=False, latency=0, downloadThroughput=-1, uploadThroughput=-1)
    info("first visit over 1.6 Mbit/s with 150 ms latency and an empty cache: first lit frame after %.1f s;"
         " %.0f KB sent by the server" % (lit, (server.sent[0] - sent) / 1024))


async def run_product_checks(page, base, checks, folder, web_build, source, write_tone, server):
    def info(text):
        print("INFO " + text, flush=True)
    tests = [lambda: test_picture_size(page, base, checks, info), lambda: test_phone(page, base, checks, info),
             lambda: test_overlay_and_table(page, base, checks), lambda: test_loading(page, base, checks),
             lambda: test_code_editor(page, base, checks, source), lambda: test_script_choice(page, base, checks),
             lambda: test_keep_store(page, base, checks),
             lambda: test_audio_controls(page, base, checks, folder, write_tone),
             lambda: test_keys_and_names(page, base, checks), lambda: test_browser(page, base, checks),
             lambda: test_share(page, base, checks), lambda: test_calm(page, base, checks),
             lambda: test_long_compile(page, base, checks), lambda: test_api_lifecycle(page, base, checks),
             lambda: test_site(page, base, checks, web_build), lambda: measure_fps(page, base, info, checks),
             lambda: measure_first_visit(page, base, info, server), lambda: test_phone_panels(page, base, checks),
             lambda: test_contrast(page, base, checks), lambda: test_setting_values(page, base, checks)]
    only = os.environ.get("RAVLO_WEB_ONLY")
    for number, test in enumerate(tests):
        if only and str(number) not in only.split(","):
            continue
        try:
            await test()
        except Exception as error:  # a test that could not run is a failed test
            checks.check(False, "product check %d" % number, str(error)[:300])
    if not only:
        test_port_in_use(checks, source)
