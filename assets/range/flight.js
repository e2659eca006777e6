// The path a shot is drawn along. Nothing here models a ball: every shot flies from its own
// measured carry, apex, offline and total (and, when given, its start line). The drawn path is
// a smooth curve through the tee, the apex and the landing point, then a straight roll out to
// the total. Distances in yards; "down" is along the target line, "right" to its right.

const YARDS_PER_METRE = 1.09361;
// Where along the carry the apex is drawn: a touch past halfway, as most full shots peak.
const APEX_AT = 0.55;

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const num = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : null);

function first(...values) {
    for (const value of values) if (value !== null) return value;
    return null;
}

export function shotDistances(shot) {
    const ogc = isObject(shot?.open_golf_coach) ? shot.open_golf_coach : {};
    const us = isObject(ogc.us_customary_units) ? ogc.us_customary_units : {};
    const metres = (value) => (num(value) === null ? null : value * YARDS_PER_METRE);
    const feet = (value) => (num(value) === null ? null : value / 3);
    return {
        carry: first(num(us.carry_distance_yards), metres(ogc.carry_distance_meters)),
        total: first(num(us.total_distance_yards), metres(ogc.total_distance_meters)),
        offline: first(num(us.offline_distance_yards), metres(ogc.offline_distance_meters)),
        apex: first(num(us.apex_height_yards), num(us.max_height_yards), num(us.peak_height_yards),
            feet(us.apex_height_feet), metres(ogc.apex_height_meters), metres(ogc.max_height_meters)),
        startDeg: num(shot?.horizontal_launch_angle_degrees),
        hangTime: num(ogc.hang_time_seconds),
    };
}

// The flight and roll as lists of { down, up, right } points, or null when the shot has no
// carry to draw.
export function flightPath(shot, samples = 48) {
    const d = shotDistances(shot);
    if (d.carry === null || d.carry <= 0) return null;
    const carry = d.carry;
    const offline = d.offline ?? 0;
    const apex = Math.max(0, d.apex ?? 0);
    const peakAt = carry * APEX_AT;
    // The start line sets the first direction; the rest of the way bends onto the landing point.
    const startSlope = d.startDeg === null ? 0 : Math.tan((d.startDeg * Math.PI) / 180);
    const bend = offline - carry * startSlope;
    const lateral = (s) => s * startSlope + bend * (s / carry) ** 2;
    const height = (s) => {
        const span = s <= peakAt ? peakAt : carry - peakAt;
        const u = (s - peakAt) / span;
        return apex * Math.max(0, 1 - u * u);
    };
    // Even steps along the carry, plus the apex itself so the drawn curve passes through it.
    const stations = [];
    for (let i = 0; i <= samples; i += 1) stations.push((carry * i) / samples);
    if (!stations.includes(peakAt)) stations.push(peakAt);
    stations.sort((a, b) => a - b);
    const flight = stations.map((s) => ({ down: s, up: height(s), right: lateral(s) }));
    const landing = flight[flight.length - 1];
    const roll = [landing];
    const total = d.total ?? carry;
    if (total > carry) {
        // Roll on in the direction the ball was travelling as it came down.
        const heading = { down: 1, right: startSlope + (2 * bend) / carry };
        const length = Math.hypot(heading.down, heading.right);
        const extra = total - carry;
        roll.push({ down: landing.down + (extra * heading.down) / length, up: 0, right: landing.right + (extra * heading.right) / length });
    }
    return { flight, roll, distances: { ...d, total, offline, apex } };
}
