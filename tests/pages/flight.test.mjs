// The range page's flight path: each shot's drawn path passes through its own measured apex
// and landing point and rolls out to its own total; a shot without a carry is not drawn.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { flightPath } from '../../assets/range/flight.js';

const shot = (us, extra = {}) => ({ horizontal_launch_angle_degrees: 2.0, ...extra, open_golf_coach: { us_customary_units: us } });
const close = (actual, expected, what) => assert.ok(Math.abs(actual - expected) < 1e-9, `${what}: ${actual} vs ${expected}`);

test('the path runs from the tee over the apex to the landing point, then rolls to the total', () => {
    const path = flightPath(shot({ carry_distance_yards: 150, total_distance_yards: 162, offline_distance_yards: -8, apex_height_yards: 28 }));
    const first = path.flight[0];
    const landing = path.flight[path.flight.length - 1];
    assert.deepEqual(first, { down: 0, up: 0, right: 0 });
    close(landing.down, 150, 'carry');
    close(landing.up, 0, 'landing height');
    close(landing.right, -8, 'offline');
    close(Math.max(...path.flight.map((p) => p.up)), 28, 'apex');
    assert.ok(path.flight.every((p) => p.up >= 0 && p.up <= 28));
    // A start line of 2 degrees right: the ball leaves right of the target and bends back left.
    assert.ok(path.flight[2].right > 0);
    const end = path.roll[path.roll.length - 1];
    close(Math.hypot(end.down - landing.down, end.right - landing.right), 12, 'roll length');
    assert.equal(end.up, 0);
});

test('metric values, apex in feet and missing pieces', () => {
    const metric = flightPath({ open_golf_coach: { carry_distance_meters: 100, offline_distance_meters: 5, apex_height_meters: 20 } });
    close(metric.flight.at(-1).down, 109.361, 'carry from metres');
    close(metric.flight.at(-1).right, 5.46805, 'offline from metres');
    close(Math.max(...metric.flight.map((p) => p.up)), 21.8722, 'apex from metres');
    assert.equal(metric.roll.length, 1, 'no total: no roll');

    const feet = flightPath(shot({ carry_distance_yards: 200, apex_height_feet: 90 }, { horizontal_launch_angle_degrees: null }));
    close(Math.max(...feet.flight.map((p) => p.up)), 30, 'apex from feet');
    assert.ok(feet.flight.every((p) => p.right === 0), 'no offline and no start line: straight');

    assert.equal(flightPath(shot({ total_distance_yards: 160 })), null, 'no carry: nothing to fly');
    assert.equal(flightPath({}), null);
    assert.equal(flightPath(null), null);
});
