// A left-handed golfer with a single club in the bag: the overlay reads every handed value from
// the golfer's side and mirrors the drawings, and the range page shows the program's refusal to
// start a combine that such a bag cannot fill.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appAndBrowser, openPage, requirements, sessionHistory, testClub, until, widget } from './harness.mjs';

const env = await requirements();
const shared = appAndBrowser(env, {
    history: sessionHistory({ leftHanded: true, bag: [testClub('7 Iron', 'Irons', 31.0, 62.5)] }),
    seed: 5,
});

test('the overlay shows a left-handed golfer\u2019s side of every handed value, mirrored', async () => {
    assert.equal((await shared.app.api('/api/bag')).body.is_left_handed, true);
    const { page, watch } = await openPage(shared.browser, shared.app.origin, '/');
    const shotId = await shared.app.fireShot();
    await until(page, () => document.querySelector('[data-widget="club_path"] .w-value').dataset.value !== '', null, { timeout: 2000 });
    const ogc = (await shared.app.storedShot(shotId)).open_golf_coach;
    const handed = {
        club_path: ogc.club_path_degrees,
        face_angle: ogc.club_face_to_target_degrees,
        face_to_path: ogc.club_face_to_path_degrees,
    };
    for (const [name, pair] of Object.entries(handed)) {
        assert.notEqual(pair.left_handed, pair.right_handed, `the simulator sends two sides for ${name}`);
        assert.equal(Number((await widget(page, name)).valueData), pair.left_handed, `${name} reads the left-handed value`);
    }
    // Values without sides read the same for either golfer.
    assert.equal(Number((await widget(page, 'dynamic_loft')).valueData), ogc.dynamic_loft_degrees);
    assert.equal(Number((await widget(page, 'carry')).valueData), ogc.us_customary_units.carry_distance_yards);

    for (const name of ['overhead_path', 'face_impact', 'divot']) {
        assert.equal((await widget(page, name)).mirrored, 'true', `${name} is drawn mirrored`);
    }
    assert.equal(Number((await widget(page, 'overhead_path')).path), Number(ogc.club_path_degrees.left_handed.toFixed(2)));
    watch.assertClean();
    await page.close();
});

test('a one-club bag shows the program\u2019s refusal to start a combine', async () => {
    const { page, watch } = await openPage(shared.browser, shared.app.origin, '/range', { allowRefused: ['/api/combine'] });
    await until(page, () => document.getElementById('combine-plan').textContent !== '');
    const { body: status } = await shared.app.api('/api/combine');
    assert.equal(await page.textContent('#combine-plan'), status.protocol.reason);
    await page.click('#combine-start');
    await until(page, () => document.getElementById('combine-message').textContent !== '');
    const refusal = await page.textContent('#combine-message');
    assert.match(refusal, /Need at least two of/);
    assert.equal(refusal, status.protocol.reason);
    assert.equal((await shared.app.api('/api/combine')).body.active, false);
    assert.equal(await page.locator('#combine-start').isVisible(), true);
    watch.assertClean();
    await page.close();
});
