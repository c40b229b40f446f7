// Puts the page of web/ around the stand-in game into a folder:
//   node tests/web/stand-in/make_stand_in.mjs OUT_DIR
import { copyFileSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const here = path.dirname(new URL(import.meta.url).pathname);
const web = path.resolve(here, '..', '..', '..', 'web');
const out = path.resolve(process.argv[2]);
mkdirSync(out, { recursive: true });
for (const f of readdirSync(web)) if (f !== 'shell.html' && f !== 'README.md') copyFileSync(path.join(web, f), path.join(out, f));
const page = readFileSync(path.join(web, 'shell.html'), 'utf8').replace('{{{ SCRIPT }}}', '<script async src="index.js"></script>');
writeFileSync(path.join(out, 'index.html'), page);
copyFileSync(path.join(here, 'stand_in_game.js'), path.join(out, 'index.js'));
