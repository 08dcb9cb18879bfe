// The page's half of the browser platform, run inside the program's module: the canvas,
// the input events, full screen, dropped files and the sound graph. The program calls
// in through Module.orvanel* (platform/web) and the page calls out through the
// exported Web* functions.
//
// Query parameters, for tests and measurements only:
//   step=FPS    fixed-step clock: exactly 1/FPS s a frame, frames as fast as they come
//   tune=N      with step: the counter starts at N, so the first tune is N (0..5)
//   grab=A,B    with step: keeps copies of those frames' RGBA (Module.orvanelGrabs)
//   record=S    keeps the first S seconds of pulled sound (Module.orvanelSound)
//   scriptprocessor  plays through a ScriptProcessorNode even where a worklet runs
(function () {
  'use strict';
  var WM_CONTEXTMENU = 0x007B;
  var RATE = 44100;
  var LEAD_SECONDS = 0.2;      // how far ahead of the worklet the main thread feeds it:
                               // more than the longest frame, when the feeder cannot run
  var NOTICE_MS = 5000;
  var MAX_TIMES = 4000;        // frame work times kept for measuring

  var params = new URLSearchParams(location.search);
  var step = parseInt(params.get('step') || '0', 10);
  if (step > 0) {
    Module.orvanelStepFps = step;
    Module.orvanelStepStart = parseInt(params.get('tune') || '0', 10);
  }
  var grabs = {};
  (params.get('grab') || '').split(',').forEach(function (k) { if (k !== '') grabs[+k] = true; });
  var recordFrames = Math.round(parseFloat(params.get('record') || '0') * RATE);

  var canvas = document.getElementById('screen');
  var context = canvas.getContext('2d');
  var image = context.createImageData(canvas.width, canvas.height);
  var hint = document.getElementById('hint');
  var notice = document.getElementById('notice');
  var noticeTimer = 0;

  Module.orvanelGrabs = {};
  Module.orvanelSound = [];        // Int16Array chunks, interleaved stereo
  Module.orvanelSoundFrames = 0;   // frames pulled so far
  Module.orvanelFrames = 0;        // frames presented
  Module.orvanelWorkMs = [];       // per frame: from the program's turn to its present
  Module.orvanelFirstFrameMs = -1; // performance.now() of the first present
  Module.orvanelGestureMs = -1;    // of the click or key that started the sound
  Module.orvanelFirstSoundMs = -1; // of the first sound frame rendered by the browser
  Module.orvanelAudioPath = '';
  Module.orvanelUnderruns = 0;     // 128-frame quanta the worklet played as silence

  var turnStart = performance.now();

  Module.orvanelShowFrame = function (rgba, width, height, index) {
    var now = performance.now();
    if (Module.orvanelWorkMs.length < MAX_TIMES) Module.orvanelWorkMs.push(now - turnStart);
    if (width !== image.width || height !== image.height) return;
    image.data.set(rgba);
    context.putImageData(image, 0, 0);
    if (index === 0) Module.orvanelFirstFrameMs = now;
    if (grabs[index]) Module.orvanelGrabs[index] = new Uint8Array(rgba);
    Module.orvanelFrames = index + 1;
  };

  // The fixed-step mode's turn for the browser: a message round trip, which unlike a
  // timer is not held back to 4 ms.
  var channel = new MessageChannel();
  var yielded = [];
  channel.port1.onmessage = function () { turnStart = performance.now(); yielded.shift()(); };
  Module.orvanelYield = function () {
    return new Promise(function (resolve) { yielded.push(resolve); channel.port2.postMessage(0); });
  };
  if (step <= 0) {
    // The animation frame's callback is the start of the program's turn.
    var raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = function (callback) {
      return raf(function (t) { turnStart = performance.now(); callback(t); });
    };
  }

  Module.orvanelNotice = function (text) {
    notice.textContent = text;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(function () { notice.textContent = ''; }, NOTICE_MS);
  };
  Module.orvanelShowCursor = function (show) { canvas.style.cursor = show ? '' : 'none'; };
  Module.orvanelEnded = function () {
    stopSound();
    hint.textContent = 'Orvanel has ended';
    hint.hidden = false;
  };

  // ---- sound ----------------------------------------------------------------------
  var audio = null, node = null, feedTimer = 0, fed = 0, startTime = 0;

  function pull(frames) {
    var p = _WebAudioPull(frames) >> 1;
    var samples = HEAP16.subarray(p, p + frames * 2);
    if (Module.orvanelSoundFrames < recordFrames) Module.orvanelSound.push(new Int16Array(samples));
    Module.orvanelSoundFrames += frames;
    return samples;
  }

  function feedWorklet() {
    var due = Math.ceil((audio.currentTime - startTime + LEAD_SECONDS) * RATE) - fed;
    while (due > 0) {
      var n = Math.min(due, 2048);
      var s = pull(n);
      var f = new Float32Array(n * 2);
      for (var i = 0; i < n * 2; i++) f[i] = s[i] / 32768;
      node.port.postMessage(f, [f.buffer]);
      fed += n;
      due -= n;
    }
  }

  // Plays queued interleaved chunks; silence where the queue runs dry.
  var WORKLET = [
    'class OrvanelFeed extends AudioWorkletProcessor {',
    '  constructor() { super(); this.queue = []; this.offset = 0; this.told = false; this.dry = 0;',
    '    this.port.onmessage = (e) => this.queue.push(e.data); }',
    '  process(inputs, outputs) {',
    '    const l = outputs[0][0], r = outputs[0][1]; let i = 0;',
    '    while (i < l.length && this.queue.length > 0) {',
    '      const b = this.queue[0];',
    '      const n = Math.min(l.length - i, b.length / 2 - this.offset);',
    '      for (let k = 0; k < n; k++) { l[i + k] = b[2 * (this.offset + k)]; r[i + k] = b[2 * (this.offset + k) + 1]; }',
    '      i += n; this.offset += n;',
    '      if (this.offset * 2 >= b.length) { this.queue.shift(); this.offset = 0; }',
    '      if (!this.told) { this.told = true; this.port.postMessage("sounding"); }',
    '    }',
    '    if (i < l.length && this.told) { this.dry++; this.port.postMessage(this.dry); }',
    '    for (; i < l.length; i++) { l[i] = 0; r[i] = 0; }',
    '    return true;',
    '  }',
    '}',
    'registerProcessor("orvanel-feed", OrvanelFeed);'].join('\n');

  function useWorklet() {
    var url = URL.createObjectURL(new Blob([WORKLET], {type: 'application/javascript'}));
    return audio.audioWorklet.addModule(url).then(function () {
      node = new AudioWorkletNode(audio, 'orvanel-feed', {numberOfInputs: 0, outputChannelCount: [2]});
      // 'sounding' once, then the count of quanta that ran dry (the feeder held up).
      node.port.onmessage = function (e) {
        if (Module.orvanelFirstSoundMs < 0) Module.orvanelFirstSoundMs = performance.now();
        if (typeof e.data === 'number') Module.orvanelUnderruns = e.data;
      };
      node.connect(audio.destination);
      startTime = audio.currentTime;
      Module.orvanelAudioPath = 'worklet';
      feedWorklet();
      feedTimer = setInterval(feedWorklet, 10);
    });
  }

  function useScriptProcessor() {
    node = audio.createScriptProcessor(4096, 0, 2);
    node.onaudioprocess = function (e) {
      var l = e.outputBuffer.getChannelData(0), r = e.outputBuffer.getChannelData(1);
      var s = pull(l.length);
      for (var i = 0; i < l.length; i++) { l[i] = s[2 * i] / 32768; r[i] = s[2 * i + 1] / 32768; }
      if (Module.orvanelFirstSoundMs < 0) Module.orvanelFirstSoundMs = performance.now();
    };
    node.connect(audio.destination);
    Module.orvanelAudioPath = 'scriptprocessor';
  }

  function startSound() {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) { Module.orvanelNotice('This browser has no Web Audio: pictures only'); return; }
    try { audio = new Context({sampleRate: RATE}); } catch (e) { audio = new Context(); }
    if (audio.audioWorklet && !params.has('scriptprocessor')) {
      useWorklet().catch(useScriptProcessor);
    } else {
      useScriptProcessor();
    }
    audio.resume();
  }

  function stopSound() {
    clearInterval(feedTimer);
    if (audio) audio.close();
    audio = null;
  }

  // ---- input ----------------------------------------------------------------------
  var soundAsked = false, swallowMenu = false;

  // The first click or key only starts the sound (browsers allow it no sooner).
  function firstGesture(isRightButton) {
    if (soundAsked) return false;
    soundAsked = true;
    swallowMenu = isRightButton;
    hint.hidden = true;
    Module.orvanelGestureMs = performance.now();
    startSound();
    return true;
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(function () {});
  }

  window.addEventListener('pointerdown', function (e) { firstGesture(e.button === 2); });
  window.addEventListener('contextmenu', function (e) {
    e.preventDefault();
    if (swallowMenu) { swallowMenu = false; return; }
    if (soundAsked) _WebPostMessage(WM_CONTEXTMENU, 0, 0);
  });
  window.addEventListener('dblclick', function (e) { e.preventDefault(); toggleFullScreen(); });
  window.addEventListener('keydown', function (e) {
    if (firstGesture(false)) return;
    if (e.key === 'f' || e.key === 'F') toggleFullScreen();
    else if (e.key === 'Escape' && document.fullscreenElement) document.exitFullscreen();
  });

  // ---- dropped files ----------------------------------------------------------------
  window.addEventListener('dragover', function (e) { e.preventDefault(); });
  window.addEventListener('drop', function (e) {
    e.preventDefault();
    var file = e.dataTransfer && e.dataTransfer.files[0];
    if (!file) return;
    file.arrayBuffer().then(function (buffer) {
      var bytes = new Uint8Array(buffer);
      var data = _malloc(Math.max(1, bytes.length));
      var nameBytes = lengthBytesUTF8(file.name) + 1;
      var name = _malloc(nameBytes);
      if (!data || !name) { _free(data); _free(name); Module.orvanelNotice(file.name + ': out of memory'); return; }
      HEAPU8.set(bytes, data);
      stringToUTF8(file.name, name, nameBytes);
      _WebDropFile(data, bytes.length, name);
    });
  });
})();
