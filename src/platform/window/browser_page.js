// The page's side of the game's browser host (browser_host.h), run before the
// game's WebAssembly starts. It gives the page, from its first moment:
//   window.rrDrive(line)  a Promise of the drive protocol's answer line to one
//                         command line (the same commands as --drive; lines sent
//                         before the game is up are answered once it is)
//   window.rrReady        a Promise resolved once the main menu takes taps
// and it keeps the data folder in IndexedDB, lets one tab of the game own the
// saves, unlocks the sound on the first tap or key, pauses the sound while
// the page is hidden, and hands the game's buzzes to navigator.vibrate.
//
// Saves. The data folder is an in-memory folder whose files are written to
// IndexedDB (the database "/ragdoll-rush", store "FILE_DATA", one record per
// file under its path, as Emscripten's IDBFS lays it out, so stores written
// by earlier builds read as before):
// - every write to the folder (the save file's commit, the consent file's
//   rename) hands the whole folder to one IndexedDB transaction as soon as
//   the script that made it returns; writes made meanwhile go in the next;
// - a drive set_key or set_record is answered ok only once the transaction
//   holding it has committed; any other command whose run wrote the folder
//   (a step that won a course) is answered then too;
// - a transaction the browser refuses (quota, an error) leaves that write and
//   those after it unacknowledged, is said once in the log, and the folder is
//   written again, whole, with the next change; once one goes through the
//   log says so and the answers are ok again;
// - a store deleted or closed by the browser while the page runs (the
//   player cleared the site's data) is not made again behind the player's
//   back: nothing more is saved until the page loads again, said once.
// Tabs. Two tabs of the game share the store: the first holds the Web Lock
// "ragdoll-rush-save" and saves; another one says, on screen and in the log,
// that the game is open elsewhere and plays on its own copy in memory, never
// written, until the player taps "Play here": it then loads again as the
// owner, after the first tab has finished its last write, stopped saving and
// said so. A BroadcastChannel of the same name carries "who owns it?" and
// "let go". Without Web Locks the tabs settle it over the channel alone.
(function () {
  var SAVE_NAME = "ragdoll-rush-save";  // the Web Lock and the BroadcastChannel
  var TAKE_FLAG = "rr-take-save";      // sessionStorage: this tab reloads to take the saves
  var DB_VERSION = 21;                 // IDBFS's, so that older stores open as they are
  var DB_STORE = "FILE_DATA";
  var NO_STORAGE = "saves: the browser keeps no storage for this page";

  var page = {
    storage: {
      folder: null, loaded: false, unavailable: "",
      role: "",            // "owner" saves; "guest" and "displaced" never write
      lost: "",            // why the store is gone for this page's life
      failed: false,       // the last write was refused
      writing: false,      // a transaction is under way
      again: false,        // a change came while it was
      queued: false,       // a write is due at the end of this script
      seq: 0,              // changes to the folder so far
      durable: 0,          // changes committed to IndexedDB
      waiters: [],
      idle: [],            // called once no transaction is under way
      db: null, tx: null, stored: {}, marks: "",
    },
    driver: 0,
    lineLimit: 1 << 20,
    waiting: [],
    notices: [],
    teller: 0,
  };
  Module.rrPage = page;
  var s = page.storage;

  function errorText(e) {
    if (!e) return "no reason given";
    if (e.name && e.message) return e.name + ": " + e.message;
    return String(e.message || e.name || e);
  }

  // A line of the game's log: straight to it once the game is up, kept until then.
  function say(line) {
    if (page.teller) ccall("rr_storage_say", null, ["number", "string"], [page.teller, line]);
    else page.notices.push(line);
  }
  page.storageAttach = function (teller) {
    page.teller = teller;
    var kept = page.notices;
    page.notices = [];
    if (teller) kept.forEach(say);
  };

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

  function handle(line) {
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

  // Answers one line, once what it wrote is kept (see above).
  function answer(line, resolve) {
    line = String(line);
    var long = tooLong(line);
    if (long) return resolve(refusal(long));
    var before = s.seq;
    var text = handle(line);
    checkMarks();
    var command = null;
    try { command = JSON.parse(line); } catch (e) { /* the game has answered it */ }
    var write = command && (command.cmd === "set_key" || command.cmd === "set_record");
    if (!write && s.seq === before) return resolve(text);
    var ok = false;
    try { ok = JSON.parse(text).ok === true; } catch (e) { /* not an answer that acknowledges anything */ }
    if (!ok) return resolve(text);
    if (write) noteChange();
    whenKept(s.seq, function (why) {
      if (!why || !write) return resolve(text);
      resolve(refusal("'" + command.key + "' is kept for this run but not saved: " + why));
    });
  }

  // A line the game failed on (a trap in the game, not an error answer) is
  // logged with where it failed, for whoever reads the page's console.
  function tellFailure(line, e) {
    console.error("the drive line " + String(line).slice(0, 200) + " failed: " + ((e && e.stack) || e));
  }

  window.rrDrive = function (line) {
    return new Promise(function (resolve, reject) {
      if (page.driver) {
        try { answer(line, resolve); } catch (e) { tellFailure(line, e); reject(e); }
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
      try { answer(w.line, w.resolve); } catch (e) { tellFailure(w.line, e); w.reject(e); }
    });
  };
  var markReady;
  window.rrReady = new Promise(function (resolve) { markReady = resolve; });
  page.markReady = function () { if (markReady) { markReady(); markReady = null; } };

  // --- Storage: which tab saves ---------------------------------------------
  var channel = null;
  try { channel = typeof BroadcastChannel === "function" ? new BroadcastChannel(SAVE_NAME) : null; } catch (e) { channel = null; }
  function post(type) { if (channel) channel.postMessage({ type: type, id: tabId }); }
  var tabId = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var letGo = null;  // ends the hold on the lock
  var hearing = {};  // message type -> what to do with it

  if (channel) {
    channel.onmessage = function (e) {
      var m = e.data || {};
      if (m.id === tabId) return;
      if (s.role === "owner" && m.type === "who") post("mine");
      if (s.role === "owner" && m.type === "take") displace();
      if (hearing[m.type]) hearing[m.type](m);
    };
  }

  function takeFlag() {
    try {
      var flag = sessionStorage.getItem(TAKE_FLAG);
      sessionStorage.removeItem(TAKE_FLAG);
      return flag === "1";
    } catch (e) { return false; }
  }

  // Holds the lock from `lock` on until letGo() runs.
  function hold() { return new Promise(function (resolve) { letGo = resolve; }); }

  // Decides whether this tab owns the saves: done("owner" | "guest").
  function decide(done) {
    var taking = takeFlag();
    var decided = false;
    function end(role) { if (!decided) { decided = true; hearing = {}; done(role); } }
    if (!navigator.locks || typeof navigator.locks.request !== "function") return decideByChannel(taking, end);
    var asked = navigator.locks.request(SAVE_NAME, { ifAvailable: true }, function (lock) {
      if (lock) { end("owner"); return hold(); }
      // Held: by a live tab, or by this tab's own page before a reload, which
      // lets go as it unloads. Wait for it, unless a live owner answers (or
      // lets go, when this tab takes the saves over).
      var stop = typeof AbortController === "function" ? new AbortController() : null;
      var options = stop ? { signal: stop.signal } : {};
      navigator.locks.request(SAVE_NAME, options, function () {
        if (decided) return null;
        end("owner");
        return hold();
      }).catch(function () { /* given up: this tab is a guest */ });
      var giveUp = function () { if (stop) stop.abort(); end("guest"); };
      if (taking) {
        post("take");
        setTimeout(giveUp, 10000);
      } else {
        hearing.mine = giveUp;
        post("who");
        setTimeout(giveUp, 5000);
      }
      return null;
    });
    // Refused (a page the browser keeps out of the Locks API): the channel decides.
    asked.catch(function () { if (!decided) decideByChannel(taking, end); });
  }

  // Without Web Locks: a tab that hears no owner within a moment owns the
  // saves (one taking them over waits for the owner to let go, after its
  // last write); two that start at once and both claim them settle on the first.
  function decideByChannel(taking, end) {
    if (!channel) return end("owner");
    var since = Date.now();
    var claimed = false;
    var claim = function () {
      if (claimed) return;
      claimed = true;
      channel.postMessage({ type: "claim", id: tabId, since: since });
      setTimeout(function () { end("owner"); }, 100);
    };
    hearing.mine = function () { if (!taking) end("guest"); };
    hearing.claim = function (m) { if (m.since < since || (m.since === since && m.id < tabId)) end("guest"); };
    var lettingGo = false;
    hearing.letting = function () { lettingGo = true; };
    hearing.released = claim;
    post(taking ? "take" : "who");
    setTimeout(function () { if (!lettingGo) claim(); }, 400);
    setTimeout(claim, 10000);
  }

  // Another tab takes the saves over: finish the write under way, then stop
  // saving and say so.
  function displace() {
    s.role = "displaced";
    post("letting");
    say("saves: the game was opened in another tab and saves there now; this tab plays on but keeps nothing once it closes");
    showNotice("Ragdoll Rush was opened in another tab and saves there now. Progress here is no longer saved.");
    var release = function () {
      settle("the game saves in another tab now");
      if (s.db) { s.db.close(); s.db = null; }
      if (letGo) { letGo(); letGo = null; }
      post("released");
    };
    if (s.writing) s.idle.push(release);
    else release();
  }

  function takeOver() {
    try { sessionStorage.setItem(TAKE_FLAG, "1"); } catch (e) { /* reloads as a guest again */ }
    location.reload();
  }

  // The notice over the game for a tab that does not save, with its button.
  function showNotice(text) {
    var box = document.getElementById("rr-save-notice");
    if (!box) {
      box = document.createElement("div");
      box.id = "rr-save-notice";
      box.setAttribute("role", "alert");
      box.style.cssText = "position:fixed;left:0;right:0;top:0;z-index:20;display:flex;align-items:center;" +
        "justify-content:center;gap:12px;flex-wrap:wrap;padding:calc(env(safe-area-inset-top) + 8px) 12px 8px;" +
        "background:rgba(29,43,83,0.94);color:#fff;font:15px/1.3 system-ui,sans-serif;text-align:center;";
      var words = document.createElement("span");
      words.id = "rr-save-notice-text";
      var button = document.createElement("button");
      button.id = "rr-save-take";
      button.type = "button";
      button.textContent = "Play here";
      button.style.cssText = "font:bold 15px system-ui,sans-serif;padding:8px 16px;border:0;border-radius:6px;" +
        "background:#ffcc00;color:#1d2b53;touch-action:manipulation;";
      button.addEventListener("click", takeOver);
      box.appendChild(words);
      box.appendChild(button);
      (document.body || document.documentElement).appendChild(box);
    }
    document.getElementById("rr-save-notice-text").textContent = text;
  }

  // --- Storage: IndexedDB ---------------------------------------------------
  function openStore(done) {
    var req, ended = false;
    var end = function (err, db) { if (!ended) { ended = true; done(err, db); } };
    try {
      if (typeof indexedDB === "undefined" || !indexedDB) throw new Error("no IndexedDB in this browser");
      req = indexedDB.open(s.folder, DB_VERSION);
    } catch (e) {
      return end(e);
    }
    req.onupgradeneeded = function () {
      var db = req.result;
      var store = db.objectStoreNames.contains(DB_STORE) ? req.transaction.objectStore(DB_STORE) : db.createObjectStore(DB_STORE);
      if (!store.indexNames.contains("timestamp")) store.createIndex("timestamp", "timestamp", { unique: false });
    };
    req.onsuccess = function () {
      var db = req.result;
      if (ended) { db.close(); return; }
      db.onversionchange = function () { lose("it was deleted, or another version of the game needs it"); };
      db.onclose = function () { lose("the browser closed it"); };
      end(null, db);
    };
    req.onerror = function (e) { e.preventDefault(); end(req.error || new Error("IndexedDB would not open")); };
    req.onblocked = function () { end(new Error("another tab holds an older version of the store open")); };
  }

  // Reads every stored file of the folder in one transaction into the folder.
  function readStore(db, done) {
    var entries = {};
    var tx;
    try {
      tx = db.transaction([DB_STORE], "readonly");
      tx.objectStore(DB_STORE).openCursor().onsuccess = function (e) {
        var c = e.target.result;
        if (!c) return;
        entries[c.primaryKey] = c.value;
        c.continue();
      };
    } catch (e) {
      return done(e);
    }
    tx.onabort = function () { done(tx.error || new Error("the read was cancelled")); };
    tx.oncomplete = function () {
      try {
        Object.keys(entries).sort().forEach(function (path) {
          if (typeof path !== "string" || path.indexOf(s.folder + "/") !== 0) return;
          var entry = entries[path];
          if (FS.isDir(entry.mode)) FS.mkdirTree(path, entry.mode);
          else FS.writeFile(path, entry.contents, { canOwn: true });
          FS.chmod(path, entry.mode);
          FS.utime(path, entry.timestamp, entry.timestamp);
          s.stored[path] = true;
        });
      } catch (e) {
        return done(e);
      }
      done(null);
    };
  }

  // The folder as the store keeps it: path -> { timestamp, mode, contents }.
  function folderEntries() {
    var out = {};
    var check = [s.folder];
    while (check.length) {
      var dir = check.pop();
      FS.readdir(dir).forEach(function (name) {
        if (name === "." || name === "..") return;
        var path = dir + "/" + name;
        var st = FS.stat(path);
        if (FS.isDir(st.mode)) {
          check.push(path);
          out[path] = { timestamp: st.mtime, mode: st.mode };
        } else if (FS.isFile(st.mode)) {
          var node = FS.lookupPath(path).node;
          out[path] = { timestamp: st.mtime, mode: st.mode, contents: MEMFS.getFileDataAsTypedArray(node).slice() };
        }
      });
    }
    return out;
  }

  // Names, sizes and change times of the folder's files: a write that did not
  // sync (a file written without fsync) still shows here.
  function checkMarks() {
    if (!s.folder || !s.loaded) return;
    var marks = "";
    try {
      var check = [s.folder];
      while (check.length) {
        var dir = check.pop();
        FS.readdir(dir).sort().forEach(function (name) {
          if (name === "." || name === "..") return;
          var st = FS.stat(dir + "/" + name);
          if (FS.isDir(st.mode)) check.push(dir + "/" + name);
          marks += dir + "/" + name + "\n" + st.size + "\n" + st.mtime.getTime() + "\n";
        });
      }
    } catch (e) { /* no folder: nothing to mark */ }
    if (marks === s.marks) return;
    s.marks = marks;
    noteChange();
  }
  page.checkStorage = checkMarks;

  // Something in the folder changed: it is written when this script returns.
  function noteChange() {
    s.seq += 1;
    if (s.queued) return;
    s.queued = true;
    Promise.resolve().then(function () { s.queued = false; write(); });
  }

  // Calls kept(why) once the changes up to `seq` are in IndexedDB (why
  // empty), or once it is known they are not (why says so).
  function whenKept(seq, kept) {
    var why = cannotSave();
    if (why) return kept(why);
    if (s.durable >= seq) return kept("");
    s.waiters.push({ seq: seq, kept: kept });
  }

  // Why this tab saves nothing now, or "".
  function cannotSave() {
    if (s.unavailable) return "the browser keeps no storage for this page (" + s.unavailable + ")";
    if (s.lost) return "the browser's store of the saves is gone (" + s.lost + ")";
    if (s.role === "guest") return "the game is open in another tab, which saves it";
    if (s.role === "displaced") return "the game saves in another tab now";
    if (!s.loaded) return "the saves are not read yet";
    return "";
  }

  // Answers the waiters up to `seq` (every one when seq is Infinity): kept,
  // or not with `why`.
  function settle(why, seq) {
    var limit = seq === undefined ? Infinity : seq;
    var left = [];
    var done = [];
    s.waiters.forEach(function (w) { (w.seq <= limit ? done : left).push(w); });
    s.waiters = left;
    done.forEach(function (w) { w.kept(why); });
  }

  // Hands the whole folder to one IndexedDB transaction.
  function write() {
    if (cannotSave() || !s.db) return settle(cannotSave() || "the store is not open");
    if (s.writing) { s.again = true; return; }
    if (s.durable >= s.seq && !s.failed) return;
    var target = s.seq;
    var entries, tx, ended = false;
    var end = function (err) {
      if (ended) return;
      ended = true;
      s.writing = false;
      s.tx = null;
      if (err) refused(err, target);
      else stored(entries, target);
      if (s.again) { s.again = false; write(); }
      if (!s.writing) {
        var idle = s.idle;
        s.idle = [];
        idle.forEach(function (f) { f(); });
      }
    };
    try {
      entries = folderEntries();
      tx = s.db.transaction([DB_STORE], "readwrite", { durability: "strict" });
    } catch (e) {
      s.writing = true;
      return end(e);
    }
    s.writing = true;
    s.tx = tx;
    tx.oncomplete = function () { end(null); };
    tx.onabort = function () { end(tx.error || new Error("the write was cancelled")); };
    tx.onerror = function () { /* the abort that follows ends the write */ };
    try {
      var store = tx.objectStore(DB_STORE);
      Object.keys(entries).sort().forEach(function (path) { store.put(entries[path], path); });
      Object.keys(s.stored).forEach(function (path) { if (!entries[path]) store.delete(path); });
    } catch (e) {
      try { tx.abort(); } catch (e2) { /* already ending */ }
      end(e);
    }
  }

  function stored(entries, target) {
    s.stored = {};
    Object.keys(entries).forEach(function (path) { s.stored[path] = true; });
    s.durable = Math.max(s.durable, target);
    if (s.failed) {
      s.failed = false;
      say("saves: the browser stores them again");
    }
    settle("", s.durable);
    if (navigator.storage && navigator.storage.persist && !s.askedToPersist) {
      // Asked once, after the first save: the browser may then keep the
      // store when it clears space.
      s.askedToPersist = true;
      navigator.storage.persist().catch(function () {});
    }
  }

  function refused(err, target) {
    var why = errorText(err);
    if (!s.failed && !s.lost) {
      s.failed = true;
      say("saves: the browser refused to store them (" + why + "); they are kept while the page is open and written again with the next change");
    }
    settle(s.lost ? cannotSave() : "the browser refused to store it (" + why + ")", target);
  }

  // The store went away under the page: nothing more is saved in this page's life.
  function lose(why) {
    if (s.lost) return;
    s.lost = why;
    if (s.tx) { try { s.tx.abort(); } catch (e) { /* it had ended */ } }
    if (s.db) { try { s.db.close(); } catch (e) { /* closed */ } s.db = null; }
    if (s.role === "owner")
      say("saves: the browser's store of the saves is gone (" + why + "); the game plays on and keeps them while the page is open, but saves nothing more until it is loaded again");
    settle(cannotSave());
  }

  page.storageBegin = function (folder) {
    s.folder = folder;
    var done = function (err) {
      if (err) {
        s.unavailable = errorText(err) || "no IndexedDB";
        say(NO_STORAGE + " (" + s.unavailable + "); the game plays on its defaults and keeps nothing once the page closes");
      }
      s.loaded = true;
      checkMarks();
      s.durable = s.seq;  // what was just read is what the store holds
    };
    try {
      FS.mkdir(folder);
    } catch (e) { /* already there */ }
    try {
      FS.mount(MEMFS, {}, folder);
      watchSyncs(FS.lookupPath(folder).node.mount);
    } catch (e) {
      return done(e);
    }
    decide(function (role) {
      s.role = s.role || role;
      if (s.role === "guest") {
        say("saves: the game is open in another tab, which saves it; this tab plays on its own copy and keeps nothing once it closes");
        showNotice("Ragdoll Rush is open in another tab. Progress here is not saved.");
      }
      openStore(function (err, db) {
        if (err) return done(err);
        readStore(db, function (readErr) {
          if (readErr) { db.close(); return done(readErr); }
          if (s.role === "owner") s.db = db;
          else db.close();
          done(null);
        });
      });
    });
  };

  // An fsync of a file in the folder (the save file's commit, the consent
  // file's rename) is a change to write.
  function watchSyncs(mount) {
    var tables = MEMFS.ops_table;
    [tables.file.stream, tables.dir.stream].forEach(function (ops) {
      var before = ops.fsync;
      ops.fsync = function (stream) {
        if (stream.node && stream.node.mount === mount) noteChange();
        return before ? before.apply(this, arguments) : 0;
      };
    });
  }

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
      checkMarks();
      write();
    } else if (ctx && unlocked && ctx.state === "suspended") {
      ctx.resume().catch(function () {});
    }
  });
  window.addEventListener("pagehide", function () { checkMarks(); write(); });

  // --- Vibration ------------------------------------------------------------
  // The game's buzzes (a list of ms: buzz, pause, buzz...), where the browser
  // has navigator.vibrate; elsewhere (WebKit, a desktop browser without
  // motors) nothing. A browser may refuse before the first tap: it returns
  // false, and nothing else happens.
  page.vibrate = function (steps) {
    if (typeof navigator.vibrate !== "function") return;
    try { navigator.vibrate(steps.length === 1 ? steps[0] : steps); } catch (e) { /* refused */ }
  };
})();
