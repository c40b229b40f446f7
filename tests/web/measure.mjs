// What the scripts that measure the page share (figures, not tests): their
// options, the browser they measure in, the median of a set of figures, the
// machine's load, and the way into the race they measure.
import { existsSync, readFileSync } from 'node:fs';
import { startBrowser } from './harness.mjs';

// The value given after `name` on the command line, or `fallback`.
export function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : fallback;
}

export const numberOption = (name, fallback) => Number(option(name, fallback));

// The first command-line word that is neither an option nor the value of one
// of `valued` (the options that take a value), or undefined.
export function firstArgument(valued) {
  return process.argv.slice(2).find((a, i, all) => !a.startsWith('--') && !valued.includes(all[i - 1]));
}

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The machine's load averages over 1, 5 and 15 minutes, or '?'.
export function loadAverage() {
  return existsSync('/proc/loadavg') ? readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ') : '?';
}

// The browser to measure in. Where none starts here the script says why and
// ends: no figures, and no failure either.
export async function browserForFigures() {
  const started = await startBrowser();
  if (started.skip) {
    console.log(`no figures: ${started.skip}`);
    process.exit(0);
  }
  return started;
}

// From the main menu to course selection, through the menu's own handler.
export async function toCourseSelection(game) {
  await game.must({ cmd: 'click', handler: 'MainMenu_manager.Play_fun' });
  await game.must({ cmd: 'step', seconds: 6 });
}

// From course selection into `course` (1 to 10) raced by the robot, its
// fly-over skipped and a full-screen ad, if one came, closed.
export async function robotRaces(game, course) {
  await game.must({ cmd: 'call', ref: 'Level_manager', op: 'OnLevel_fun', arg: course - 1 });
  await game.must({ cmd: 'step', seconds: 6 });
  await game.must({ cmd: 'autoplay', on: true, skip_intro: true });
  await game.must({ cmd: 'step', frames: 2 });
  await game.drive({ cmd: 'ad', press: 'close' });
}
