#!/usr/bin/env python3
"""The page in headless Chromium against the native program of the same tree.

    tests/web/web_test.py PAGE_DIR NATIVE_BUILD_DIR

Serves PAGE_DIR on 127.0.0.1 and opens it with the fixed-step clock (exactly 1/60 s a
frame, first tune 0), then checks, as a viewer would meet them:
  - the picture starts at once, the sound not before the first click, which does
    nothing else (it is a right click here: no tune change);
  - frames 0, 540 and 1800 equal the capture goldens byte for byte;
  - the first six seconds of sound equal orvanel-capture's of the same tree, though a
    damaged file was dropped meanwhile: it is refused with the loader's reason (the one
    xmrender gives for it) and the tune plays on;
  - a right click starts the next tune, a dropped good file plays, each from its start
    as orvanel-capture plays that tune;
  - a double-click or F goes full screen, Escape leaves it.
Waits are bounded only against a hang; nothing here measures speed.
"""
import base64
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve  # noqa: E402

SRC = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
RATE = 44100
FRAME_BYTES = 4                      # 16-bit stereo
GOLDEN_FRAMES = {0: 'capture_0s', 540: 'capture_9s', 1800: 'capture_30s'}
COMPARED_SECONDS = 6
HANG_SECONDS = 300

failures = []


def check(ok, what):
    print(('PASS: ' if ok else 'FAIL: ') + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def read_png_rgb(path):
    """8-bit RGB or RGBA, not interlaced (what the capture tool writes) -> RGB bytes."""
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path
    pos, idat, width = 8, b'', 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, color, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert depth == 8 and color in (2, 6) and interlace == 0, path
            channels = 3 if color == 2 else 4
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    out, prev = bytearray(), bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out += line if channels == 3 else bytes(v for i, v in enumerate(line) if i % 4 != 3)
        prev = line
    return bytes(out)


def native_sound(build, work, tune, seconds):
    """The sound orvanel-capture plays for `tune` from its start: 16-bit stereo bytes."""
    out = os.path.join(work, f'capture-{tune}')
    subprocess.run([os.path.join(build, 'orvanel-capture'), '--out', out, '--seconds', str(seconds),
                    '--fps', '10', '--frames', '0', '--start-tune', str(tune), '--quiet'],
                   check=True, timeout=HANG_SECONDS)
    return open(os.path.join(out, 'audio.wav'), 'rb').read()[44:]


def loader_reason(build, path):
    run = subprocess.run([os.path.join(build, 'xmrender'), path, os.devnull],
                         capture_output=True, text=True, timeout=HANG_SECONDS)
    prefix = f'xmrender: {path}: '
    line = run.stderr.strip().splitlines()[0] if run.stderr.strip() else ''
    return line[len(prefix):] if run.returncode != 0 and line.startswith(prefix) else None


def start_browser():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which('chromium') or '/usr/bin/chromium'
    profile = tempfile.mkdtemp(prefix='orvanel-chromium-')
    for flag in ['--no-sandbox', '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 '--window-size=800,600', '--user-data-dir=' + profile]:
        options.add_argument(flag)
    service = Service(shutil.which('chromedriver') or '/usr/bin/chromedriver')
    return webdriver.Chrome(service=service, options=options), profile


def wait_for(driver, script, what, seconds=HANG_SECONDS):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = driver.execute_script(script)
        if value:
            return value
        time.sleep(0.1)
    raise TimeoutError('gave up waiting for ' + what)


SOUND_SLICE = '''
var a = arguments[0], b = arguments[1], out = new Int16Array((b - a) * 2), at = 0, pos = 0;
for (var chunk of Module.orvanelSound) {
  var frames = chunk.length / 2;
  var from = Math.max(a, at), to = Math.min(b, at + frames);
  if (to > from) { out.set(chunk.subarray((from - at) * 2, (to - at) * 2), pos); pos += (to - from) * 2; }
  at += frames;
}
var bytes = new Uint8Array(out.buffer), s = '';
for (var i = 0; i < bytes.length; i += 32768) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
return btoa(s);
'''

DROP = '''
var bytes = Uint8Array.from(atob(arguments[0]), function (c) { return c.charCodeAt(0); });
var transfer = new DataTransfer();
transfer.items.add(new File([bytes], arguments[1]));
window.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
'''


def sound(driver, a, b):
    return base64.b64decode(driver.execute_script(SOUND_SLICE, a, b))


def sound_frames(driver):
    return driver.execute_script('return Module.orvanelSoundFrames')


def tune_index(driver):
    return driver.execute_script('return Module._OrvanelTuneIndex()')


def starts_tune_after(driver, start_frame, expected, what, seconds=30):
    """The sound pulled from start_frame on comes to hold `expected` (a tune's opening)
    whole, frame-aligned, within `seconds` of sound. A switch of tunes mixes two seconds
    ahead before it is heard, which on a loaded machine takes a while."""
    for _ in range(seconds):
        have = sound_frames(driver)
        recorded = sound(driver, start_frame, have)
        at = recorded.find(expected)
        while at >= 0 and at % FRAME_BYTES != 0:
            at = recorded.find(expected, at + 1)
        if at >= 0:
            return check(True, what)
        wait_for(driver, f'return Module.orvanelSoundFrames >= {have + RATE}', what + ' sound')
    return check(False, what)


def main():
    page, build = sys.argv[1], sys.argv[2]
    # A terminated run still quits the browser and its driver (the finally below).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    work = tempfile.mkdtemp(prefix='orvanel-web-test-')
    server = serve.make_server(page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f'http://127.0.0.1:{server.server_address[1]}/?step=60&tune=0&grab=0,540,1800&record=240'
    opening = RATE * FRAME_BYTES  # one second
    tune0 = native_sound(build, work, 0, COMPARED_SECONDS)
    tune1 = native_sound(build, work, 1, 1.2)[:opening]
    tune3 = native_sound(build, work, 3, 1.2)[:opening]
    for name, snd in (('1', tune1), ('3', tune3)):
        check(any(snd), f'the opening of tune {name} is not silence (else finding it proves nothing)')

    # Damage that the loader refuses: the header's size field pointing past the file.
    good = open(os.path.join(SRC, 'data', 'tune3.xm'), 'rb').read()
    damaged = bytearray(good[:400])
    damaged[60:64] = struct.pack('<I', 0x7FFFFFF0)
    damaged_path = os.path.join(work, 'damaged.xm')
    open(damaged_path, 'wb').write(damaged)
    reason = loader_reason(build, damaged_path)
    check(reason is not None, f'xmrender refuses the damaged file ({reason})')

    driver, profile = start_browser()
    try:
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.by import By
        driver.get(url)
        canvas = driver.find_element(By.ID, 'screen')
        wait_for(driver, 'return window.Module && Module.orvanelFrames >= 10', 'the first frames', 60)
        check(driver.execute_script('return Module.orvanelSoundFrames') == 0
              and driver.find_element(By.ID, 'hint').is_displayed(),
              'pictures start at once; the sound waits for a click, with the hint shown')

        ActionChains(driver).context_click(canvas).perform()
        wait_for(driver, f'return Module.orvanelSoundFrames >= {RATE}', 'the sound after the first click')
        check(tune_index(driver) == 0 and not driver.find_element(By.ID, 'hint').is_displayed(),
              'the first click only starts the sound (hint gone, same tune)')

        driver.execute_script(DROP, base64.b64encode(bytes(damaged)).decode(), 'damaged.xm')
        notice = wait_for(driver, "return document.getElementById('notice').textContent", 'the refusal')
        check(notice == f'damaged.xm: {reason}', f'a damaged drop is refused with the reason: "{notice}"')

        total = COMPARED_SECONDS * RATE
        wait_for(driver, f'return Module.orvanelSoundFrames >= {total}', 'six seconds of sound')
        played = sound(driver, 0, total)
        check(len(played) == len(tune0) and played == tune0,
              f'the first {COMPARED_SECONDS} s of sound equal the native capture, the refused drop unheard')
        if played != tune0:
            first = next((i for i in range(min(len(played), len(tune0))) if played[i] != tune0[i]), None)
            print(f'  first difference at byte {first} (frame {first // 4 if first is not None else None})')

        wait_for(driver, 'return Module.orvanelFrames > 1800', 'frame 1800')
        for index, golden in GOLDEN_FRAMES.items():
            rgba = base64.b64decode(driver.execute_script(
                'var g = Module.orvanelGrabs[arguments[0]], s = "";'
                'for (var i = 0; i < g.length; i += 32768) s += String.fromCharCode.apply(null, g.subarray(i, i + 32768));'
                'return btoa(s);', index))
            rgb = bytes(v for i, v in enumerate(rgba) if i % 4 != 3)
            expected = read_png_rgb(os.path.join(SRC, 'tests', 'support', 'golden', golden + '.png'))
            same = rgb == expected
            check(same, f'frame {index} equals {golden}.png byte for byte')
            if not same:
                open(os.path.join(build, f'web-frame-{index}.rgb'), 'wb').write(rgb)
                print(f'  wrote {build}/web-frame-{index}.rgb (640x480 RGB)')

        at = sound_frames(driver)
        ActionChains(driver).context_click(canvas).perform()
        wait_for(driver, 'return Module._OrvanelTuneIndex() == 1', 'the next tune')
        starts_tune_after(driver, at, tune1, 'a right click plays the next tune from its start')

        at = sound_frames(driver)
        driver.execute_script(DROP, base64.b64encode(good).decode(), 'own.xm')
        starts_tune_after(driver, at, tune3, 'a dropped good file plays from its start')
        check(tune_index(driver) == 1, 'a dropped tune leaves the embedded tunes where they were')
        from selenium.webdriver.common.keys import Keys
        full = 'return !!document.fullscreenElement'
        ActionChains(driver).double_click(canvas).perform()
        check(bool(wait_for(driver, full, 'full screen', 10)), 'a double-click goes full screen')
        ActionChains(driver).send_keys(Keys.ESCAPE).perform()
        check(bool(wait_for(driver, 'return !document.fullscreenElement', 'leaving full screen', 10)),
              'Escape leaves full screen')
        ActionChains(driver).send_keys('f').perform()
        check(bool(wait_for(driver, full, 'full screen', 10)), 'F goes full screen')
        check(tune_index(driver) == 1 and driver.execute_script('return !!Module.orvanelFrames'),
              'none of it changes the tune or ends the page')

        errors = [e for e in driver.get_log('browser') if e['level'] == 'SEVERE']
        check(not errors, 'no errors in the page\'s console' + ''.join('\n  ' + e['message'] for e in errors))
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)
    print(f'web test: {len(failures)} failed' if failures else 'web test: all passed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
