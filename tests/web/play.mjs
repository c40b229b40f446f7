// Steps of play that the browser tests share, each done as a player does it:
// by touch, with a look at the screen after each.
import assert from 'node:assert/strict';
import { blankness, changedShare } from './harness.mjs';

// Screenshots along a run: each must show something and differ from the one before.
export class Pictures {
  constructor(game) {
    this.game = game;
    this.last = null;
    this.lastName = '';
  }

  async take(name) {
    const img = await this.game.screenshot(name);
    const blank = blankness(img);
    assert.equal(blank, null, `the "${name}" picture is blank: ${blank}`);
    const share = changedShare(this.last, img);
    assert.ok(share > 0.005, `the "${name}" picture is the "${this.lastName}" one again (${(share * 100).toFixed(2)}% changed)`);
    this.last = img;
    this.lastName = name;
    return img;
  }
}

// A full-screen ad or the privacy question over the game: a finger closes it
// (declines, for the question). Answers whether there was one.
export async function closeCovers(game, pictures, name) {
  for (const [target, what] of [[{ ad: 'decline' }, 'privacy question'], [{ ad: 'close' }, 'ad']]) {
    const p = await game.where(target);
    if (!p) continue;
    if (pictures) await pictures.take(`${name} ${what}`);
    await game.tap(p);
    assert.equal(await game.where(target), null, `a tap on the ${what}'s button left it on screen`);
    return true;
  }
  return false;
}

export async function isShown(game, ref) {
  const a = await game.must({ cmd: 'get', ref });
  return a.active_self !== false && a.live !== false;
}

export async function runner(game) {
  const a = await game.must({ cmd: 'get', ref: 'path:Characters/Runner_0' });
  return a.position;
}

// The robot plays the course from where it stands until its win panel shows:
// a loss, or four minutes of play without a win, fails the test.
export async function robotWinsCourseOne(game) {
  await game.must({ cmd: 'autoplay', on: true, skip_intro: true });
  let won = false;
  for (let s = 0; s < 240 && !won; s += 5) {
    await game.must({ cmd: 'step', seconds: 5 });
    await closeCovers(game, null, '');
    won = await isShown(game, 'GameManager_AR.Level_win_Panel');
    if (!won) assert.ok(!(await isShown(game, 'GameManager_AR.Level_lose_panel')), 'the robot lost course 1');
  }
  assert.ok(won, 'the robot did not win course 1 in four minutes of play');
}

// Menu -> course selection -> course 1 -> intro skipped: all by taps.
export async function tapIntoCourseOne(game, pictures) {
  await closeCovers(game, pictures, 'start');
  await pictures.take('main menu');
  await game.tapOn({ ref: 'path:UI/MainMenu/Play' });
  assert.ok(await game.page.evaluate(() => !!document.fullscreenElement), 'the first tap did not take the page fullscreen');
  assert.ok(await isShown(game, 'GameManager_AR.level_slection_panel'), 'the tap on Play did not open course selection');
  await game.must({ cmd: 'step', seconds: 6 }); // the loading overlay hides itself
  await pictures.take('course selection');
  await game.tapOn({ ref: 'path:UI/CourseSelection/Card_1' });
  await game.must({ cmd: 'step', seconds: 6 }); // the loading overlay again, then the fly-over
  assert.ok((await game.must({ cmd: 'get', ref: 'path:Characters/Runner_0' })).live, 'the tapped card did not start course 1');
  await pictures.take('intro');
  await game.tapOn({ ref: 'path:UI/Skip' });
  await game.frames(2);
  await closeCovers(game, pictures, 'skip');
  await game.must({ cmd: 'step', seconds: 0.5 });
  await pictures.take('race');
}

// One finger holds the stick pushed forward while another taps jump.
export async function runAndJump(game, pictures) {
  const stick = await game.where({ ref: 'path:UI/GamePlay/Mobile_controls/Joystick' });
  const jump = await game.where({ ref: 'path:UI/GamePlay/Mobile_controls/Jump' });
  assert.ok(stick && jump, 'the on-screen stick and jump button are not on screen in the race');
  const start = await runner(game);
  await game.fingerDown(0, stick);
  await game.frames(2);
  await game.fingerMove(0, { x: stick.x, y: stick.y - 50 });
  await game.frames(2);
  await game.fingerMove(0, { x: stick.x, y: stick.y - 100 });
  await game.frames(2);
  await game.must({ cmd: 'step', seconds: 1 });
  const running = await runner(game);
  assert.ok(Math.hypot(running[0] - start[0], running[2] - start[2]) > 1.5,
    `the held stick did not move the runner (${start} -> ${running})`);
  await game.fingerDown(1, jump);
  await game.frames(2);
  await game.fingerUp(1);
  await game.frames(1);
  await game.must({ cmd: 'step', seconds: 0.2 });
  const jumped = await runner(game);
  assert.ok(jumped[1] > running[1] + 0.3, `the second finger's jump did not lift the runner (${running} -> ${jumped})`);
  assert.ok(Math.hypot(jumped[0] - running[0], jumped[2] - running[2]) > 0.2, 'the stick stopped running when the jump finger came down');
  await pictures.take('running and jumping');
  await game.fingerUp(0);
  await game.frames(2);
}
