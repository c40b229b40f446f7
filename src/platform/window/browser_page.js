// The page's side of the game's browser host (browser_host.h), run before the
// game's WebAssembly starts. It gives the page, from its first moment:
//   window.rrDrive(line)  a Promise of the drive protocol's answer line to one
//                         command line (the same commands as --drive; lines sent
//                         before the game is up are answered once it is)
//   window.rrReady        a Promise resolved once the main menu takes taps
// (a line longer than the drive takes is answered with an error before it
// reaches the game's memory)
// and it keeps the data folder in IndexedDB, unlocks the sound on the first
// tap or key, and pauses the sound while the page is hidden.
(function () {
  var page = {
    storage: { folder: null, loaded: false, unavailable: "", writing: false, again: false, refusal: "", recovered: false, failed: false },
    driver: 0,
    lineLimit: 1 << 20,
    waiting: [],
  };
  Module.rrPage = page;

  // --- Drive protocol -------------------------------------------------------
  function refusal(why) { return JSON.stringify({ error: why, ok: false }); }

  // The line is refused before it is copied into the game's memory when it
  // is longer than the drive takes (a JavaScript string has at least as many
  // UTF-8 bytes as UTF-16 units, so a longer string is never measured).
  function tooLong(line) {
    var limit = page.lineLimit;
    if (line.length <= limit) {
      var bytes = lengthBytesUTF8(line);
      if (bytes <= limit) return "";
      return "a drive line is at most " + limit + " bytes; this one has " + bytes;
    }
    return "a drive line is at most " + limit + " bytes; this one has more (" + line.length + " characters)";
  }

  // The line goes through the game's heap, not its stack (which a long line overruns).
  function answer(line) {
    line = String(line);
    var long = tooLong(line);
    if (long) return refusal(long);
    var n = lengthBytesUTF8(line) + 1;
    var p = _malloc(n);
    if (!p) return refusal("the page has no memory for a line of " + n + " bytes");
    var out;
    try {
      stringToUTF8(line, p, n);
      out = ccall("rr_drive_line", "number", ["number", "number"], [page.driver, p]);
    } finally {
      _free(p);
    }
    if (!out) return refusal("the page has no memory for the answer");
    var text = UTF8ToString(out);
    _free(out);
    return text;
  }
  window.rrDrive = function (line) {
    return new Promise(function (resolve, reject) {
      if (page.driver) {
        try { resolve(answer(line)); } catch (e) { reject(e); }
      } else {
        page.waiting.push({ line: line, resolve: resolve, reject: reject });
      }
    });
  };
  page.driveReady = function (driver, lineLimit) {
    page.driver = driver;
    page.lineLimit = lineLimit;
    var waiting = page.waiting;
    page.waiting = [];
    waiting.forEach(function (w) {
      try { w.resolve(answer(w.line)); } catch (e) { w.reject(e); }
    });
  };
  var markReady;
  window.rrReady = new Promise(function (resolve) { markReady = resolve; });
  page.markReady = function () { if (markReady) { markReady(); markReady = null; } };

  // --- Storage --------------------------------------------------------------
  page.storageBegin = function (folder) {
    var s = page.storage;
    s.folder = folder;
    try {
      FS.mkdir(folder);
    } catch (e) { /* already there */ }
    var done = function (err) {
      if (err) s.unavailable = String(err && err.message ? err.message : err) || "no IndexedDB";
      s.loaded = true;
    };
    try {
      if (typeof indexedDB === "undefined" || !indexedDB) throw new Error("no IndexedDB in this browser");
      FS.mount(IDBFS, {}, folder);
      FS.syncfs(true, done);
    } catch (e) {
      done(e);
    }
  };
  page.storageWrite = function () {
    var s = page.storage;
    if (!s.folder || s.unavailable || !s.loaded) return;
    if (s.writing) { s.again = true; return; }
    s.writing = true;
    FS.syncfs(false, function (err) {
      s.writing = false;
      if (err) {
        if (!s.failed) s.refusal = String(err && err.name ? err.name + ": " + (err.message || "") : err);
        s.failed = true;
      } else if (s.failed) {
        s.failed = false;
        s.recovered = true;
      }
      if (!err && navigator.storage && navigator.storage.persist && !s.askedToPersist) {
        // Asked once, after the first save: the browser may then keep the
        // store when it clears space.
        s.askedToPersist = true;
        navigator.storage.persist().catch(function () {});
      }
      if (s.again) { s.again = false; page.storageWrite(); }
    });
  };
  page.takeStorageRefusal = function () { var r = page.storage.refusal; page.storage.refusal = ""; return r; };
  page.takeStorageRecovered = function () { var r = page.storage.recovered; page.storage.recovered = false; return r; };

  // --- Sound ----------------------------------------------------------------
  // SDL's Web Audio backend keeps its AudioContext in Module.SDL2.
  function audioContext() { return Module.SDL2 && Module.SDL2.audioContext; }
  var unlocked = false;
  function unlock() {
    var ctx = audioContext();
    if (!ctx) return;
    unlocked = true;
    if (ctx.state === "suspended" && !document.hidden) ctx.resume().catch(function () {});
  }
  ["pointerup", "touchend", "mouseup", "keydown", "click"].forEach(function (type) {
    window.addEventListener(type, unlock, { capture: true, passive: true });
  });
  document.addEventListener("visibilitychange", function () {
    var ctx = audioContext();
    if (document.hidden) {
      if (ctx && ctx.state === "running") ctx.suspend().catch(function () {});
      page.storageWrite();
    } else if (ctx && unlocked && ctx.state === "suspended") {
      ctx.resume().catch(function () {});
    }
  });
  window.addEventListener("pagehide", function () { page.storageWrite(); });
})();
