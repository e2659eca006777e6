// Changing the layout from a browser against the real program: the drag-and-resize editor, the
// configurator's widget, style and projector settings and its balance-board section, and how
// every other open page follows without a reload. Each change is checked where it lands: in
// the layout file under the program's home and on a second page.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import { appAndBrowser, eventually, openPage, requirements, sessionHistory, until, widget } from './harness.mjs';

const env = await requirements();
const shared = appAndBrowser(env, { history: sessionHistory() });

const layoutOnDisk = () => JSON.parse(fs.readFileSync(shared.app.layoutFile, 'utf8'));
const boxOf = async (page, name) => page.locator(`[data-widget="${name}"]`).boundingBox();

test('the editor drags, resizes and shows widgets, and its save reaches the file and another page', async () => {
    const before_ = layoutOnDisk();
    assert.deepEqual(before_.widgets.carry, { x: 330, y: 970, w: 140, h: 70, visible: true });
    const { page: editor, watch: editorWatch } = await openPage(shared.browser, shared.app.origin, '/?edit=true');
    const { page: overlay, watch: overlayWatch } = await openPage(shared.browser, shared.app.origin, '/');

    // Input goes to the tab in front; a background tab answers it only on its slow frame clock.
    await editor.bringToFront();
    const carry = await boxOf(editor, 'carry');
    await editor.mouse.move(carry.x + 30, carry.y + 30);
    await editor.mouse.down();
    await editor.mouse.move(carry.x + 80, carry.y - 100, { steps: 5 });
    await editor.mouse.move(carry.x + 130, carry.y - 170, { steps: 5 });
    await editor.mouse.up();
    const handle = await editor.locator('[data-widget="carry"] .e-handle').boundingBox();
    await editor.mouse.move(handle.x + 8, handle.y + 8);
    await editor.mouse.down();
    await editor.mouse.move(handle.x + 68, handle.y + 38, { steps: 6 });
    await editor.mouse.up();
    await editor.click('[data-widget="total"] .e-toggle');
    assert.deepEqual(await boxOf(editor, 'carry'), { x: 430, y: 770, width: 200, height: 100 });
    assert.deepEqual(layoutOnDisk().widgets.carry, before_.widgets.carry, 'nothing is written before Save');
    assert.equal((await widget(overlay, 'total')).hidden, true);

    await editor.click('button[data-action="save"]');
    await until(editor, () => document.querySelector('.editor-status').textContent.startsWith('Saved'));
    const saved = layoutOnDisk();
    assert.deepEqual(saved.widgets.carry, { x: 430, y: 770, w: 200, h: 100, visible: true });
    assert.equal(saved.widgets.total.visible, true);
    assert.deepEqual(saved.widgets.ball_speed, before_.widgets.ball_speed, 'other widgets keep their boxes');
    assert.deepEqual(saved.styling, before_.styling);
    assert.deepEqual(saved.divot_calibration, before_.divot_calibration);

    // The other page follows the saved layout without a reload.
    await until(overlay, () => document.querySelector('[data-widget="carry"]').style.left === '430px');
    assert.deepEqual(await boxOf(overlay, 'carry'), { x: 430, y: 770, width: 200, height: 100 });
    assert.equal((await widget(overlay, 'total')).hidden, false);
    editorWatch.assertClean();
    overlayWatch.assertClean();
    await editor.close();
    await overlay.close();
});

test('configurator changes reach the open overlays, the tile view and the projector mat', async () => {
    const { page: config, watch: configWatch } = await openPage(shared.browser, shared.app.origin, '/config', { allowRefused: ['/api/pressure/pin'] });
    const { page: overlay, watch: overlayWatch } = await openPage(shared.browser, shared.app.origin, '/');
    const { page: tiles, watch: tilesWatch } = await openPage(shared.browser, shared.app.origin, '/tiles');
    const { page: projector, watch: projectorWatch } = await openPage(shared.browser, shared.app.origin, '/projector');
    await config.bringToFront();

    // The addresses for OBS are built from where the configurator was opened.
    const addresses = await config.$$eval('#address-list a', (links) => links.map((link) => link.textContent));
    for (const route of ['/', '/divot', '/tiles', '/projector', '/config', '/range']) {
        assert.ok(addresses.includes(`${shared.app.origin}${route}`), `${route} is listed`);
    }

    const ballSpeedShow = config.locator('tr[data-widget="ball_speed"] input[data-field="visible"]');
    await until(config, () => document.querySelector('tr[data-widget="carry"] input[data-field="x"]').value === '430');
    await ballSpeedShow.uncheck();
    await until(overlay, () => document.querySelector('[data-widget="ball_speed"]').hidden);
    await until(tiles, () => !document.querySelector('.tile[data-widget="ball_speed"]'));

    const width = config.locator('tr[data-widget="smash"] input[data-field="w"]');
    await width.fill('222');
    await width.press('Tab');
    await until(overlay, () => document.querySelector('[data-widget="smash"]').getBoundingClientRect().width === 222);

    await config.selectOption('#theme', 'light');
    await config.fill('#font-scale', '1.5');
    await config.press('#font-scale', 'Tab');
    await until(overlay, () => document.documentElement.dataset.theme === 'light'
        && getComputedStyle(document.documentElement).getPropertyValue('--font-scale').trim() === '1.5');
    const saved = layoutOnDisk();
    assert.equal(saved.widgets.ball_speed.visible, false);
    assert.equal(saved.widgets.smash.w, 222);
    assert.deepEqual(saved.styling, { theme: 'light', font_scale: 1.5, auto_fade_sec: 0 });
    assert.deepEqual(saved.widgets.carry, { x: 430, y: 770, w: 200, h: 100, visible: true }, 'the editor\u2019s save is kept');

    // The projector mat moves, turns and grows with the calibration.
    const mat = async () => projector.locator('#mat').boundingBox();
    const centre = (box) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 });
    const start = await mat();
    await config.fill('#cal-offset-x', '120');
    await config.press('#cal-offset-x', 'Tab');
    await until(projector, () => document.getElementById('mat').dataset.offsetX === '120');
    const moved = await mat();
    assert.ok(Math.abs(centre(moved).x - centre(start).x - 120) < 0.5, 'the mat moved 120 px right');
    assert.ok(Math.abs(centre(moved).y - centre(start).y) < 0.5);
    await config.click('[data-nudge="offset_y:5"]');
    await config.click('[data-nudge="tilt_deg:0.5"]');
    await config.click('[data-nudge="scale:0.01"]');
    await until(projector, () => document.getElementById('mat').dataset.scale === '1.01');
    const turned = await mat();
    assert.ok(Math.abs(centre(turned).y - centre(start).y - 5) < 0.5, 'the mat moved 5 px down');
    assert.ok(turned.width > moved.width * 1.01, 'the turned, larger mat covers a wider box');
    assert.deepEqual(layoutOnDisk().divot_calibration, { offset_x: 120, offset_y: 5, tilt_deg: 0.5, scale: 1.01 });

    for (const watch of [configWatch, overlayWatch, tilesWatch, projectorWatch]) watch.assertClean();
    for (const page of [config, overlay, tiles, projector]) await page.close();
});

test('an empty layout saved by anyone leaves every page on the defaults without errors', async () => {
    const { page: overlay, watch } = await openPage(shared.browser, shared.app.origin, '/');
    const { page: projector, watch: projectorWatch } = await openPage(shared.browser, shared.app.origin, '/projector');
    assert.deepEqual((await shared.app.api('/api/layout', {})).body, { status: 'ok' });
    await until(overlay, () => document.querySelector('[data-widget="carry"]').style.left === '330px');
    assert.deepEqual(await boxOf(overlay, 'carry'), { x: 330, y: 970, width: 140, height: 70 });
    assert.equal((await widget(overlay, 'ball_speed')).hidden, false);
    assert.equal(await overlay.evaluate(() => document.documentElement.dataset.theme), 'dark');
    await until(projector, () => document.getElementById('mat').dataset.offsetX === '0');
    for (const odd of [{ widgets: { carry: { x: 'left', w: null } }, styling: 7 }, { widgets: [] }]) {
        await shared.app.api('/api/layout', odd);
    }
    await overlay.waitForTimeout(300);
    assert.deepEqual(await boxOf(overlay, 'carry'), { x: 330, y: 970, width: 140, height: 70 });
    watch.assertClean();
    projectorWatch.assertClean();
    await overlay.close();
    await projector.close();
});

test('the configurator drives the balance boards: simulator, tare and the assignment steps', async () => {
    const { page, watch } = await openPage(shared.browser, shared.app.origin, '/config', { allowRefused: ['/api/pressure/pin'] });
    // This program offers no pairing help yet: that part stays hidden.
    assert.equal(await page.locator('#pairing').isHidden(), true);
    await until(page, () => document.getElementById('board-source').textContent !== '\u2014');
    await page.check('#simulator');
    await eventually(async () => (await shared.app.api('/api/pressure/status')).body.mode === 'simulator', { what: 'the simulator' });
    await until(page, () => document.getElementById('board-connected').textContent === 'connected', null, { timeout: 10000 });
    await until(page, () => /^L \d+% \u00b7 R \d+%/.test(document.getElementById('board-live').textContent));

    await page.click('#tare');
    await eventually(async () => {
        const { body } = await shared.app.api('/api/pressure/status');
        return Object.values(body.tare).some((kg) => kg !== 0);
    }, { what: 'tare offsets' });

    await page.click('#align-start');
    await until(page, () => /take stance|Hold stance/.test(document.getElementById('align-message').textContent));
    assert.equal((await shared.app.api('/api/pressure/align_stance')).body.active, true);

    await page.click('#stance-start');
    await until(page, () => document.getElementById('stance-message').textContent === 'Shift weight to LEFT foot (>85%)');
    await page.click('#stance-cancel');
    await until(page, () => document.getElementById('stance-message').textContent === 'Not measured');
    assert.equal((await shared.app.api('/api/pressure/stance')).body.state, 'idle');

    await page.click('#assign-start');
    await until(page, () => document.getElementById('assign-phase').dataset.phase === 'waiting_left');
    assert.match(await page.textContent('#assign-message'), /LEFT foot/);
    await page.click('#assign-step-b');
    await until(page, () => document.getElementById('assign-phase').dataset.phase === 'waiting_right');
    await page.click('#assign-step-a');
    await until(page, () => document.getElementById('assign-phase').dataset.phase === 'complete');
    assert.deepEqual((await shared.app.api('/api/pressure/assign')).body.phase, 'complete');

    await page.selectOption('#board-mode', 'dual');
    await eventually(async () => (await shared.app.api('/api/pressure/mode')).body.board_mode === 'dual', { what: 'dual mode' });
    await page.selectOption('#board-mode', 'single');
    await eventually(async () => (await shared.app.api('/api/pressure/mode')).body.board_mode === 'single', { what: 'single mode' });

    await page.uncheck('#simulator');
    await eventually(async () => (await shared.app.api('/api/pressure/status')).body.mode === 'hardware', { what: 'hardware mode' });
    watch.assertClean();
    await page.close();
});
