// Review pictures of the browser pages, taken from the real program with a simulated board and
// two shots from nova-sim: node screenshots.mjs TARNWICK_APP NOVA_SIM OUTPUT_DIR
// (scripts/overlay-screenshots finds the programs and calls this).

import fs from 'node:fs';
import path from 'node:path';
import { AppSession, eventually, launchBrowser, openPage, requirements, sessionHistory } from './harness.mjs';

const env = await requirements();
const outDir = path.resolve(process.argv[4] ?? 'docs/overlays');
fs.mkdirSync(outDir, { recursive: true });

const app = await AppSession.start({ ...env, history: sessionHistory(), seed: 23 });
const browser = await launchBrowser(env);
const problems = [];
try {
    await app.api('/api/pressure/simulator', { enabled: true });
    await app.api('/api/club', { club: '7 Iron' });
    // A couple of seconds of swaying first, so the shot's capture has frames before it.
    await new Promise((resolve) => setTimeout(resolve, 2500));
    await app.fireShot();
    await app.storedShot(await app.fireShot());
    await eventually(async () => (await app.api('/api/pressure/shot')).body.trace.length > 0, { seconds: 15, what: 'the shot trace' });

    const pages = [
        ['overlay', '/', { omitBackground: true }],
        ['editor', '/?edit=true', {}],
        ['tiles', '/tiles', {}],
        ['projector', '/projector', {}],
        ['divot', '/divot', {}],
        ['config', '/config', { fullPage: true }],
        ['range', '/range', {}],
    ];
    for (const [name, route, options] of pages) {
        const { page, watch } = await openPage(browser, app.origin, route, { allowRefused: ['/api/pressure/pin'] });
        await page.waitForTimeout(name === 'range' ? 2500 : 900);
        const file = path.join(outDir, `${name}.png`);
        await page.screenshot({ path: file, ...options });
        console.log(`wrote ${path.relative(process.cwd(), file)}`);
        problems.push(...watch.problems.map((problem) => `${route}: ${problem}`));
        await page.close();
    }
} finally {
    await browser.close();
    await app.stop();
}
if (problems.length) {
    console.error(problems.join('\n'));
    process.exit(1);
}
