// The page around the game: the Module the game's script starts from, the
// loading screen, fullscreen and orientation on the first tap, and the
// service worker that keeps the game playable offline. (The game's own
// script holds its sound while the page is hidden and wakes it on the first
// tap.) What the page offers the game and expects from it is
// written in README.md beside this file.
'use strict';

(function () {
  var statusBox = document.getElementById('rr-status');
  var statusText = document.getElementById('rr-status-text');
  var progressBar = document.getElementById('rr-progress-bar');
  var canvas = document.getElementById('canvas');
  var failed = false;

  function showStatus(text, fraction) {
    if (failed) return;
    if (!text) {
      statusBox.classList.add('rr-hidden');
      return;
    }
    statusBox.classList.remove('rr-hidden');
    statusText.textContent = text;
    if (typeof fraction === 'number') progressBar.style.width = Math.round(fraction * 100) + '%';
  }

  function fail(text) {
    showStatus(text);
    failed = true;
    statusBox.classList.add('rr-failed');
  }

  // A lost WebGL context cannot be brought back by the game: say so and let
  // the player reload rather than show a frozen picture.
  canvas.addEventListener('webglcontextlost', function (e) {
    e.preventDefault();
    fail('The graphics were lost. Reload the page to play on.');
  }, false);

  // Emscripten's generated script picks up this object as its Module.
  var Module = window.Module = window.Module || {};
  Module.canvas = canvas;
  Module.print = Module.print || function (text) { console.log(text); };
  // The game's log on standard error holds warnings and notices, not page
  // faults; the game reports real failures through abort.
  Module.printErr = Module.printErr || function (text) { console.warn(text); };
  Module.setStatus = function (text) {
    // Emscripten writes "Downloading data... (12/345)" while the packed data comes.
    var m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
    if (m && Number(m[2]) > 0) showStatus('Loading…', Number(m[1]) / Number(m[2]));
    else if (text && /^Running/.test(text)) showStatus('Starting…', 1);
    else showStatus(text ? 'Loading…' : '');
  };
  Module.totalDependencies = 0;
  Module.monitorRunDependencies = function (left) {
    Module.totalDependencies = Math.max(Module.totalDependencies, left);
    if (left) showStatus('Loading…', (Module.totalDependencies - left) / Module.totalDependencies);
  };
  var previousAbort = Module.onAbort;
  Module.onAbort = function (what) {
    console.error('The game stopped: ' + what);
    fail('The game stopped with an error. Reload the page to try again.');
    if (previousAbort) previousAbort(what);
  };
  if (!document.createElement('canvas').getContext('webgl2')) {
    fail('This browser cannot draw the game (it needs WebGL 2).');
  }

  // --- Fullscreen and orientation -------------------------------------------------
  // Browsers allow both only inside a user's gesture, so the first tap (and
  // any tap after the player left fullscreen) asks for them. The orientation
  // locked is the one the phone is held in at that tap. A mouse click does
  // not: on a desktop the window's own fullscreen key is the way.
  function heldOrientation() {
    var type = (screen.orientation && screen.orientation.type) || '';
    if (type) return type.indexOf('portrait') === 0 ? 'portrait' : 'landscape';
    return window.innerHeight >= window.innerWidth ? 'portrait' : 'landscape';
  }

  function lockOrientation() {
    if (!screen.orientation || typeof screen.orientation.lock !== 'function') return;
    screen.orientation.lock(heldOrientation()).catch(function () {
      // Not every browser locks (desktops, some phones): the page follows rotation instead.
    });
  }

  function goFullscreen() {
    var root = document.documentElement;
    if (document.fullscreenElement || document.webkitFullscreenElement) return;
    var request = root.requestFullscreen || root.webkitRequestFullscreen;
    if (!request) return;
    try {
      var done = request.call(root, { navigationUI: 'hide' });
      if (done && typeof done.then === 'function') done.then(lockOrientation, function () {});
    } catch (e) {
      // Refused (an embedding frame without permission): play on in the page.
    }
  }

  window.addEventListener('pointerup', function (e) {
    if (e.pointerType === 'touch' || e.pointerType === 'pen') goFullscreen();
  }, true);

  // --- No scrolling, zooming or pulling under the thumbs ---------------------------
  function noDefault(e) { if (e.cancelable) e.preventDefault(); }
  document.addEventListener('touchmove', noDefault, { passive: false });
  document.addEventListener('gesturestart', noDefault, { passive: false });
  document.addEventListener('dblclick', noDefault, { passive: false });
  document.addEventListener('contextmenu', noDefault, { passive: false });
  document.addEventListener('selectstart', noDefault, { passive: false });
  window.addEventListener('wheel', function (e) { if (e.ctrlKey) noDefault(e); }, { passive: false });

  // --- Offline ----------------------------------------------------------------------
  // Service workers need a secure page (https, or this machine's own address).
  if ('serviceWorker' in navigator && window.isSecureContext) {
    window.addEventListener('load', function () {
      navigator.serviceWorker.register('sw.js').catch(function (e) {
        console.warn('The game could not be kept for offline play: ' + e);
      });
    });
  }
})();
