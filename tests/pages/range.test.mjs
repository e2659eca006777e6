// The range page against the real program: it draws the range in WebGL 2 (or WebGPU), flies
// each shot from its own numbers, sends the club picked in the bag to the desktop (the next
// shot is stored with it) and runs the combine, whose progress rises with the shots.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { decodePng } from './png.mjs';
import { appAndBrowser, eventually, openPage, requirements, sessionHistory, until } from './harness.mjs';

const env = await requirements();
let range;
const shared = appAndBrowser(env, { history: sessionHistory(), seed: 11 }, async ({ app, browser }) => {
    range = await openPage(browser, app.origin, '/range');
    // SwiftShader draws every pixel on the CPU: a smaller window keeps the flights quick.
    await range.page.setViewportSize({ width: 1280, height: 720 });
});

const rootData = (key) => range.page.evaluate((name) => document.documentElement.dataset[name] ?? null, key);

test('the range draws a 3D scene and flies a shot to its own carry', async () => {
    const { page } = range;
    await until(page, () => document.documentElement.dataset.renderer);
    assert.ok(['webgl2', 'webgpu'].includes(await rootData('renderer')), `renderer ${await rootData('renderer')}`);
    assert.equal(await page.locator('#render-message').isHidden(), true);

    const shotId = await shared.app.fireShot();
    const stored = await shared.app.storedShot(shotId);
    await until(page, () => document.documentElement.dataset.flights === '1');
    const carry = stored.open_golf_coach.us_customary_units.carry_distance_yards;
    assert.equal(await rootData('lastCarry'), carry.toFixed(2));
    assert.equal(await page.textContent('#s-carry'), carry.toFixed(1));
    assert.equal(await page.textContent('#s-total'), stored.open_golf_coach.us_customary_units.total_distance_yards.toFixed(1));

    await page.waitForTimeout(600);
    const image = decodePng(await page.locator('#view canvas').screenshot());
    const colours = new Set();
    let sky = 0;
    for (let y = 0; y < image.height; y += 4) {
        for (let x = 0; x < image.width; x += 4) {
            const [r, g, b] = image.at(x, y);
            colours.add((r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3));
            if (b > r && b > g) sky += 1;
        }
    }
    assert.ok(colours.size > 40, `the canvas holds a drawn scene (${colours.size} colours)`);
    assert.ok(sky > 100, 'the sky is drawn');
    range.watch.assertClean();
});

test('a club picked on the range becomes the desktop\u2019s club for the next shot', async () => {
    const { page } = range;
    const options = await page.$$eval('#club option', (list) => list.map((option) => option.value).filter(Boolean));
    assert.deepEqual(options, ['Driver', '3 Wood', '7 Iron', '9 Iron', 'PW']);
    await page.selectOption('#club', '9 Iron');
    await until(page, () => document.getElementById('club-status').textContent.includes('9 Iron'));
    assert.deepEqual((await shared.app.api('/api/club')).body, { club: '9 Iron' });
    // The desktop takes the pick on its next queue poll; a shot after that carries the club.
    await eventually(async () => {
        const stored = await shared.app.storedShot(await shared.app.fireShot());
        return stored.club === '9 Iron';
    }, { seconds: 10, every: 300, what: 'a shot stored with the picked club' });
    range.watch.assertClean();
});

test('the combine starts from the range and its progress rises with the shots', async () => {
    const { page } = range;
    await until(page, () => document.getElementById('combine-plan').textContent.includes('swings each'));
    await page.click('#combine-start');
    await until(page, () => document.getElementById('combine').dataset.active === 'true');
    const { body: status } = await shared.app.api('/api/combine');
    assert.equal(status.active, true);
    const roles = await page.$$eval('#combine-stations li', (items) => items.map((item) => item.dataset.role));
    assert.deepEqual(roles, status.run.stations.map((station) => station.role));
    const mid = status.run.stations.find((station) => station.role === 'mid');
    assert.ok(mid, 'the bag has a mid-iron station');

    await page.selectOption('#club', mid.club);
    await until(page, (club) => document.getElementById('club-status').textContent.includes(club), mid.club);
    const counted = async () => Number(await page.$eval('#combine-stations li[data-role="mid"]', (item) => item.dataset.counted));
    assert.equal(await counted(), 0);
    let previous = 0;
    let rises = 0;
    for (let shot = 0; shot < 4; shot += 1) {
        const stored = await shared.app.storedShot(await shared.app.fireShot());
        if (stored.combine_station !== 'mid') continue; // the desktop had not taken the pick yet
        const { body } = await shared.app.api('/api/combine');
        const expected = body.result.stations.find((station) => station.role === 'mid').counted;
        await until(page, (count) => document.querySelector('#combine-stations li[data-role="mid"]').dataset.counted === String(count), expected);
        assert.ok(expected >= previous, 'progress never falls');
        if (expected > previous) rises += 1;
        previous = expected;
    }
    assert.ok(rises >= 2, `the mid station counted ${previous} swings over ${rises} rises`);
    const fromServer = (await shared.app.api('/api/combine')).body.result.stations.find((station) => station.role === 'mid');
    assert.equal(fromServer.counted, previous);

    await page.click('#combine-end');
    await until(page, () => document.getElementById('combine').dataset.active === 'false');
    assert.equal((await shared.app.api('/api/combine')).body.active, false);
    range.watch.assertClean();
});

test('a browser that can draw neither WebGPU nor WebGL 2 gets a message instead of a blank page', async () => {
    const { page, watch } = await openPage(shared.browser, shared.app.origin, '/range', {
        beforeLoad: (p) => p.addInitScript(() => {
            Object.defineProperty(navigator, 'gpu', { value: undefined });
            const original = HTMLCanvasElement.prototype.getContext;
            HTMLCanvasElement.prototype.getContext = function getContext(kind, ...rest) {
                return kind === 'webgl2' ? null : original.call(this, kind, ...rest);
            };
        }),
    });
    await until(page, () => document.documentElement.dataset.renderer === 'none');
    assert.match(await page.textContent('#render-message'), /neither WebGPU nor WebGL 2/);
    assert.equal(await page.locator('#render-message').isVisible(), true);
    // The rest of the page still works without the 3D view.
    assert.ok((await page.$$eval('#club option', (list) => list.length)) > 1);
    watch.assertClean();
    await page.close();
});
