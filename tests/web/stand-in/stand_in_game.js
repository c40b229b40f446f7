// A stand-in for the game's script, for working on the browser tests without
// an Emscripten build: a canvas with a few coloured buttons, fingers read
// from touch events, and a small part of the drive protocol. It is never
// served as the game.
'use strict';
(function () {
  const canvas = Module.canvas;
  const gl = canvas.getContext('webgl2', { preserveDrawingBuffer: true });
  const s = { screen: 'menu', runner: [0, 0, 0], vy: 0, stick: null, bot: false, fingers: new Map() };
  const keys = JSON.parse(localStorage.getItem('stand-in-keys') || '{}');
  const W = () => canvas.clientWidth, H = () => canvas.clientHeight;
  const widgets = {
    'UI/MainMenu/Play': () => s.screen === 'menu' && [W() / 2, H() * 0.6, 120, 50],
    'UI/CourseSelection/Card_1': () => s.screen === 'select' && [W() * 0.25, H() * 0.3, 80, 80],
    'UI/Skip': () => s.screen === 'intro' && [W() - 60, H() - 40, 80, 40],
    'UI/GamePlay/Mobile_controls/Joystick': () => s.screen === 'race' && [90, H() - 90, 120, 120],
    'UI/GamePlay/Mobile_controls/Jump': () => s.screen === 'race' && [W() - 70, H() - 70, 80, 80],
  };
  const hit = (p, x, y) => p && Math.abs(x - p[0]) < p[2] / 2 && Math.abs(y - p[1]) < p[3] / 2;
  function press(x, y, id) {
    if (hit(widgets['UI/MainMenu/Play'](), x, y)) s.screen = 'select';
    else if (hit(widgets['UI/CourseSelection/Card_1'](), x, y)) s.screen = 'intro';
    else if (hit(widgets['UI/Skip'](), x, y)) s.screen = 'race';
    else if (hit(widgets['UI/GamePlay/Mobile_controls/Joystick'](), x, y)) s.stick = { id, x0: x, y0: y, x, y };
    else if (hit(widgets['UI/GamePlay/Mobile_controls/Jump'](), x, y) && s.runner[1] === 0) s.vy = 5;
  }
  const touches = (e, f) => { e.preventDefault(); for (const t of e.changedTouches) f(t.clientX, t.clientY, t.identifier); };
  canvas.addEventListener('touchstart', (e) => touches(e, press), { passive: false });
  canvas.addEventListener('touchmove', (e) => touches(e, (x, y, id) => { if (s.stick && s.stick.id === id) Object.assign(s.stick, { x, y }); }), { passive: false });
  canvas.addEventListener('touchend', (e) => touches(e, (x, y, id) => { if (s.stick && s.stick.id === id) s.stick = null; }), { passive: false });
  function tick(dt) {
    if (s.screen !== 'race') return;
    if (s.stick) s.runner[2] += Math.max(0, (s.stick.y0 - s.stick.y) / 60) * 5 * dt;
    if (s.bot) s.runner[2] += 6 * dt;
    s.vy -= 9.8 * dt;
    s.runner[1] = Math.max(0, s.runner[1] + s.vy * dt);
    if (s.runner[1] === 0) s.vy = 0;
    if (s.runner[2] > 60) { s.screen = 'won'; keys.Unlocked_levels = Math.max(keys.Unlocked_levels || 0, 1); save(); }
  }
  function save() { localStorage.setItem('stand-in-keys', JSON.stringify(keys)); }
  const colours = { menu: [0.2, 0.3, 0.6], select: [0.3, 0.5, 0.2], intro: [0.5, 0.4, 0.1], race: [0.4, 0.6, 0.8], won: [0.9, 0.8, 0.2] };
  function draw() {
    const r = devicePixelRatio;
    if (canvas.width !== Math.round(W() * r) || canvas.height !== Math.round(H() * r)) { canvas.width = Math.round(W() * r); canvas.height = Math.round(H() * r); }
    gl.disable(gl.SCISSOR_TEST);
    gl.viewport(0, 0, canvas.width, canvas.height);
    gl.clearColor(...colours[s.screen], 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.enable(gl.SCISSOR_TEST);
    const box = (x, y, w, h, c) => { gl.scissor((x - w / 2) * r, (H() - y - h / 2) * r, w * r, h * r); gl.clearColor(...c, 1); gl.clear(gl.COLOR_BUFFER_BIT); };
    box(W() / 2, H() * 0.8, W(), H() * 0.4, [0.3, 0.25, 0.2]);
    for (const f of Object.values(widgets)) { const p = f(); if (p) box(...p, [1, 1, 1]); }
    if (s.screen === 'race') box(W() / 2, H() / 2 - s.runner[2] * 3 - s.runner[1] * 20, 30, 30, [0.8, 0.1, 0.1]);
  }
  let last = performance.now();
  function frame(now) { tick(Math.min(0.1, (now - last) / 1000)); last = now; draw(); requestAnimationFrame(frame); }
  requestAnimationFrame(frame);
  const panels = { 'GameManager_AR.level_slection_panel': 'select', 'GameManager_AR.Level_win_Panel': 'won', 'GameManager_AR.Level_lose_panel': 'lost' };
  const commands = {
    step(c) { const n = c.frames ?? Math.round((c.seconds || 0) * 60); for (let i = 0; i < n; ++i) tick(1 / 60); draw(); return {}; },
    pointer(c) { const f = widgets[(c.ref || '').replace(/^path:/, '')]; const p = f && f(); if (!p) return { ok: false, error: 'not on screen' }; return { x: p[0] + (c.dx || 0), y: p[1] + (c.dy || 0) }; },
    get(c) { if (c.ref in panels) return { active_self: s.screen === panels[c.ref], live: s.screen === panels[c.ref] }; return { live: s.screen === 'race' || s.screen === 'intro', position: s.runner.slice() }; },
    stats() { return { width: W(), height: H() }; },
    screenshot() { draw(); return { png: canvas.toDataURL('image/png') }; },
    keys() { return { keys }; },
    set_key(c) { keys[c.key] = c.value; save(); return {}; },
    autoplay(c) { s.bot = !!c.on; if (c.skip_intro && s.screen === 'intro') s.screen = 'race'; return {}; },
  };
  window.rrDrive = async (line) => {
    const c = JSON.parse(line);
    const f = commands[c.cmd];
    if (!f) return JSON.stringify({ ok: false, error: `no command '${c.cmd}'` });
    return JSON.stringify({ ok: true, ...f(c) });
  };
  // Sound as the game's script keeps it: woken by a tap, held while hidden.
  const audio = new AudioContext();
  Module.SDL2 = { audioContext: audio };
  window.addEventListener('pointerup', () => { if (!document.hidden) audio.resume(); }, true);
  document.addEventListener('visibilitychange', () => (document.hidden ? audio.suspend() : audio.resume()));
  window.rrReady = new Promise((resolve) => setTimeout(resolve, 300));
  Module.setStatus('');
})();
