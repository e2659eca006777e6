// The live overlay ("/") against the real program: where it draws, what a shot from the launch
// monitor makes it show, missing values, the Index, auto-fade, the balance boards, the tile
// view and a dropped connection.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { decodePng } from './png.mjs';
import { appAndBrowser, eventually, openPage, requirements, sessionHistory, until, watchPage, widget } from './harness.mjs';

const env = await requirements();
const shared = appAndBrowser(env, { history: sessionHistory() });

// What each number card must show for a stored shot, read from the record as the device sent it.
function expectedCards(shot) {
    const ogc = shot.open_golf_coach;
    const us = ogc.us_customary_units;
    return {
        ball_speed: us.ball_speed_mph,
        club_speed: us.club_speed_mph,
        carry: us.carry_distance_yards,
        total: us.total_distance_yards,
        smash: ogc.smash_factor,
        launch_angle: shot.vertical_launch_angle_degrees,
        push_pull: shot.horizontal_launch_angle_degrees,
        total_spin: ogc.total_spin_rpm,
        sidespin: ogc.sidespin_rpm,
        spin_axis: ogc.spin_axis_degrees,
        club_path: ogc.club_path_degrees.right_handed,
        face_angle: ogc.club_face_to_target_degrees.right_handed,
        offline: us.offline_distance_yards,
        closure_rate: ogc.face_closure_rate_dps,
        apex: us.apex_height_feet,
        face_to_path: ogc.club_face_to_path_degrees.right_handed,
        attack_angle: ogc.angle_of_attack_degrees,
        dynamic_loft: ogc.dynamic_loft_degrees,
        hang_time: ogc.hang_time_seconds,
        descent_angle: ogc.descent_angle_degrees,
    };
}

test('the transparent overlay draws only inside the visible widget boxes of the layout', async () => {
    const { body: layout } = await shared.app.api('/api/layout');
    const { page, watch } = await openPage(shared.browser, shared.app.origin, '/');
    const boxes = layout.widgets;
    assert.equal(Object.keys(boxes).length, 30, 'the program serves the default layout of 30 widgets');
    for (const [name, box] of Object.entries(boxes)) {
        const shown = await page.locator(`[data-widget="${name}"]`).boundingBox();
        if (!box.visible) {
            assert.equal(shown, null, `${name} is hidden in the layout but drawn`);
            continue;
        }
        assert.deepEqual(shown, { x: box.x, y: box.y, width: box.w, height: box.h }, `${name} sits at its layout box`);
    }

    const image = decodePng(await page.screenshot({ omitBackground: true }));
    assert.equal(image.width, 1920);
    const visible = Object.values(boxes).filter((box) => box.visible);
    const inside = (x, y) => visible.some((b) => x >= b.x - 1 && x <= b.x + b.w && y >= b.y - 1 && y <= b.y + b.h);
    let stray = 0;
    for (let y = 0; y < image.height; y += 2) {
        for (let x = 0; x < image.width; x += 2) {
            if (!inside(x, y) && image.at(x, y)[3] !== 0) stray += 1;
        }
    }
    assert.equal(stray, 0, 'pixels outside every widget are fully transparent');
    for (const box of visible) {
        const [, , , alpha] = image.at(box.x + Math.floor(box.w / 2), box.y + Math.floor(box.h / 2));
        assert.ok(alpha > 0, `the widget at ${box.x},${box.y} draws something`);
    }
    watch.assertClean();
    await page.close();
});

test('a shot from the launch monitor shows its values within 2 s and the Index is read again', async () => {
    const { page, watch } = await openPage(shared.browser, shared.app.origin, '/');
    for (const name of ['ball_speed', 'carry', 'club_path']) {
        assert.equal((await widget(page, name)).text, '\u2014', `${name} shows a dash before any shot`);
    }
    const indexReads = [];
    page.on('request', (request) => {
        if (new URL(request.url()).pathname === '/api/index') indexReads.push(Date.now());
    });
    const sentAt = Date.now();
    const shotId = await shared.app.fireShot();
    // On screen within 2 s of the launch monitor sending it.
    await until(page, () => document.querySelector('[data-widget="ball_speed"] .w-value').dataset.value !== '', null, { timeout: 2000 });
    const stored = await shared.app.storedShot(shotId);
    const expected = expectedCards(stored);
    for (const [name, value] of Object.entries(expected)) {
        const shown = await widget(page, name);
        assert.equal(typeof value, 'number', `the simulator sends ${name}`);
        assert.ok(Math.abs(Number(shown.valueData) - value) < 1e-6, `${name}: shows ${shown.valueData}, stored ${value}`);
        assert.notEqual(shown.text, '\u2014', `${name} shows a number`);
    }
    assert.equal((await widget(page, 'carry')).text, expected.carry.toFixed(1));
    assert.equal((await widget(page, 'ball_speed')).text, expected.ball_speed.toFixed(1));

    const path = await widget(page, 'overhead_path');
    assert.equal(path.state, 'shot');
    assert.equal(Number(path.path), Number(expected.club_path.toFixed(2)));
    assert.equal(path.mirrored, 'false');
    const strike = await widget(page, 'face_impact');
    assert.equal(Number(strike.heel), Number(stored.open_golf_coach.face_impact.horizontal_mm.toFixed(1)));
    assert.equal((await widget(page, 'spin_axis_3d')).axis, expected.spin_axis.toFixed(2));

    await eventually(() => indexReads.some((t) => t >= sentAt), { seconds: 5, what: 'the Index to be read after the shot' });
    const { body: index } = await shared.app.api('/api/index');
    const shownIndex = await widget(page, 'tarnwick_index');
    assert.equal(shownIndex.score, typeof index.score === 'number' ? String(index.score) : '');
    watch.assertClean();
    await page.close();
});

test('a value the shot does not carry shows a dash, never 0', async () => {
    const page = await shared.browser.newPage();
    const watch = watchPage(page, shared.app.origin);
    // The program's own feed, with one shot of our making slipped in after its "init".
    await page.routeWebSocket(/\/ws$/, (socket) => {
        const server = socket.connectToServer();
        server.onMessage((message) => {
            socket.send(message);
            if (JSON.parse(message).type === 'init') {
                socket.send(JSON.stringify({
                    type: 'shot',
                    data: {
                        type: 'shot',
                        ball_speed_meters_per_second: 50.0,
                        vertical_launch_angle_degrees: 0,
                        open_golf_coach: { sidespin_rpm: 0, club_path_degrees: {}, us_customary_units: { carry_distance_yards: 151.25 } },
                    },
                }));
            }
        });
    });
    await page.goto(shared.app.url('/'));
    await until(page, () => document.querySelector('[data-widget="carry"] .w-value').textContent === '151.3');
    const texts = {};
    for (const name of ['ball_speed', 'launch_angle', 'sidespin', 'club_speed', 'club_path', 'face_angle', 'apex', 'smash', 'offline', 'dynamic_loft']) {
        texts[name] = (await widget(page, name)).text;
    }
    assert.deepEqual(texts, {
        ball_speed: (50 * 2.236936).toFixed(1),
        launch_angle: '0.0',
        sidespin: '0',
        club_speed: '\u2014',
        club_path: '\u2014', // an empty handed pair is not a measurement
        face_angle: '\u2014',
        apex: '\u2014',
        smash: '\u2014',
        offline: '\u2014',
        dynamic_loft: '\u2014',
    });
    const overhead = await widget(page, 'overhead_path');
    assert.match(overhead.caption, /Path \u2014/);
    assert.equal((await widget(page, 'face_impact')).heel, '');
    watch.assertClean();
    await page.close();
});

test('the tile view shows the visible number cards of the last shot', async () => {
    const { body: layout } = await shared.app.api('/api/layout');
    const { page, watch } = await openPage(shared.browser, shared.app.origin, '/tiles');
    const shown = await page.$$eval('.tile', (tiles) => tiles.map((tile) => tile.dataset.widget));
    const numeric = ['ball_speed', 'club_speed', 'carry', 'total', 'smash', 'launch_angle', 'push_pull', 'total_spin', 'sidespin',
        'spin_axis', 'club_path', 'face_angle', 'offline', 'closure_rate', 'apex', 'face_to_path', 'attack_angle', 'dynamic_loft',
        'hang_time', 'descent_angle'];
    assert.deepEqual(new Set(shown), new Set(numeric.filter((name) => layout.widgets[name].visible)));
    const shot = (await shared.app.api('/api/shot')).body;
    await until(page, () => document.querySelector('.tile[data-widget="carry"] .t-value').dataset.value !== '');
    const carry = await widget(page, 'carry');
    assert.equal(carry.text, shot.open_golf_coach.us_customary_units.carry_distance_yards.toFixed(1));
    watch.assertClean();
    await page.close();
});

test('the balance-board widgets follow the simulator and the trace of a shot', async () => {
    const { page, watch } = await openPage(shared.browser, shared.app.origin, '/');
    assert.equal((await widget(page, 'wbb_balance_bar')).left, '', 'no balance before the board streams');
    const reply = await shared.app.api('/api/pressure/simulator', { enabled: true });
    assert.deepEqual(reply.body, { status: 'ok', mode: 'simulator' });
    try {
        await until(page, () => Number(document.querySelector('[data-widget="wbb_balance_bar"]').dataset.frames) > 10, null, { timeout: 10000 });
        const first = await widget(page, 'wbb_balance_bar');
        const left = Number(first.left);
        assert.ok(left >= 0 && left <= 100 && Math.abs(left + Number(first.right) - 100) < 0.2, `shares ${first.left} + ${first.right}`);
        // The simulated golfer sways: the shares and the centre of pressure move.
        const shares = new Set();
        const points = new Set();
        await eventually(async () => {
            shares.add((await widget(page, 'wbb_balance_bar')).left);
            const dot = await widget(page, 'wbb_cop_dot');
            points.add(`${dot.x},${dot.y}`);
            return shares.size > 3 && points.size > 3;
        }, { seconds: 10, what: 'the live widgets to move' });
        assert.match((await widget(page, 'wbb_heatmap')).caption, /^\d+\.\d kg$/);

        const shotId = await shared.app.fireShot();
        await until(page, () => document.querySelector('[data-widget="wbb_balance_bar"]').dataset.impactLeft, null, { timeout: 15000 });
        const { body: captured } = await shared.app.api('/api/pressure/shot');
        assert.ok(captured.trace.length > 100, `a trace of ${captured.trace.length} frames`);
        const nearest = captured.trace.reduce((best, f) => (Math.abs(f.rel_time_s) < Math.abs(best.rel_time_s) ? f : best));
        assert.equal((await widget(page, 'wbb_balance_bar')).impactLeft, nearest.pct_left.toFixed(1));
        await shared.app.storedShot(shotId);
    } finally {
        await shared.app.api('/api/pressure/simulator', { enabled: false });
    }
    watch.assertClean();
    await page.close();
});

test('a dropped connection comes back and starts again from the program\u2019s init', async () => {
    const page = await shared.browser.newPage();
    const watch = watchPage(page, shared.app.origin);
    const sockets = [];
    let open;
    const opened = new Promise((resolve) => {
        open = resolve;
    });
    await page.routeWebSocket(/\/ws$/, async (socket) => {
        sockets.push(socket);
        // The second connection waits until a shot was fired while the page was away.
        if (sockets.length === 2) await opened;
        socket.connectToServer();
    });
    await page.goto(shared.app.url('/'));
    await until(page, () => document.documentElement.dataset.link === 'live');
    const before = (await widget(page, 'carry')).valueData;

    await sockets[0].close({ code: 1012, reason: 'server restart' });
    await until(page, () => document.documentElement.dataset.link !== 'live');
    await eventually(() => sockets.length === 2, { seconds: 10, what: 'the page to connect again' });
    const shotId = await shared.app.fireShot();
    const stored = await shared.app.storedShot(shotId);
    open();
    await until(page, () => document.documentElement.dataset.link === 'live', null, { timeout: 10000 });
    const carry = stored.open_golf_coach.us_customary_units.carry_distance_yards;
    await until(page, (value) => document.querySelector('[data-widget="carry"] .w-value').dataset.value === String(value), carry);
    assert.notEqual(before, String(carry));
    watch.assertClean();
    await page.close();
});

// Last: it leaves a fade time in the program's layout.
test('shot widgets fade after the styled number of seconds without a shot and return with the next', async () => {
    const { body: layout } = await shared.app.api('/api/layout');
    layout.styling.auto_fade_sec = 4;
    assert.deepEqual((await shared.app.api('/api/layout', layout)).body, { status: 'ok' });
    const { page, watch } = await openPage(shared.browser, shared.app.origin, '/', { beforeLoad: (p) => p.clock.install() });
    const faded = async () => (await widget(page, 'carry')).faded;

    await shared.app.fireShot();
    await until(page, () => document.documentElement.dataset.shots === '1');
    assert.equal(await faded(), false);
    await page.clock.runFor(3000);
    assert.equal(await faded(), false, 'still shown 3 s after the shot');
    await page.clock.runFor(1500);
    assert.equal(await faded(), true, 'faded 4.5 s after the shot');
    assert.equal((await widget(page, 'tarnwick_index')).faded, true);
    assert.equal((await widget(page, 'wbb_balance_bar')).faded, false, 'the live board widgets stay');

    await shared.app.fireShot();
    await until(page, () => document.documentElement.dataset.shots === '2');
    assert.equal(await faded(), false, 'the next shot brings them back');
    watch.assertClean();
    await page.close();
});
