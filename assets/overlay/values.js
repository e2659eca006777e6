// What the overlay shows of one shot. The device sends SI values at the top level and in
// open_golf_coach, imperial copies in its us_customary_units; a few club values come as a pair
// keyed by the golfer's side. A value the shot does not carry is null and shows as a dash:
// a missing measurement is never a zero.

export const MISSING = '\u2014';
const MPH_PER_MPS = 2.236936;
const YARDS_PER_METRE = 1.09361;
const FEET_PER_METRE = 3.28084;

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

export function asNumber(value) {
    return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

export function coach(shot) {
    return isObject(shot) && isObject(shot.open_golf_coach) ? shot.open_golf_coach : {};
}

export function usUnits(shot) {
    const section = coach(shot);
    return isObject(section.us_customary_units) ? section.us_customary_units : {};
}

// Present with something in it: not null, not an empty object, not an empty text.
export function isMeasured(value) {
    if (value === undefined || value === null) return false;
    if (typeof value === 'string') return value !== '';
    if (isObject(value)) return Object.keys(value).length > 0;
    return true;
}

// A value for the golfer's side. A pair gives the golfer's entry, else the right-handed one.
// A plain number is a right-handed reading; the three delivery angles are mirrored for a
// left-handed golfer (negatePlain), the other handed values read the same from both sides.
export function resolveHanded(value, leftHanded, negatePlain) {
    if (isObject(value)) {
        const entry = leftHanded && value.left_handed !== undefined ? value.left_handed : value.right_handed;
        return entry === undefined ? null : entry;
    }
    if (typeof value === 'number') return leftHanded && negatePlain ? -value : value;
    return value === undefined ? null : value;
}

function firstNumber(...candidates) {
    for (const candidate of candidates) {
        const number = asNumber(candidate);
        if (number !== null) return number;
    }
    return null;
}

const scaled = (value, factor) => (asNumber(value) === null ? null : value * factor);

function handedNumber(value, leftHanded, negatePlain) {
    return isMeasured(value) ? asNumber(resolveHanded(value, leftHanded, negatePlain)) : null;
}

function firstMeasured(...candidates) {
    return candidates.find(isMeasured);
}

// Each numeric card: its label, unit, decimals and how to read it from a shot. Directional
// cards also name the side a positive value points to.
export const CARDS = Object.freeze({
    ball_speed: {
        label: 'Ball Speed', unit: 'mph', decimals: 1,
        read: (s) => firstNumber(usUnits(s).ball_speed_mph, scaled(s.ball_speed_meters_per_second, MPH_PER_MPS)),
    },
    club_speed: {
        label: 'Club Speed', unit: 'mph', decimals: 1,
        read: (s) => firstNumber(usUnits(s).club_speed_mph, scaled(coach(s).club_speed_meters_per_second, MPH_PER_MPS)),
    },
    carry: {
        label: 'Carry', unit: 'yds', decimals: 1,
        read: (s) => firstNumber(usUnits(s).carry_distance_yards, scaled(coach(s).carry_distance_meters, YARDS_PER_METRE)),
    },
    total: {
        label: 'Total', unit: 'yds', decimals: 1,
        read: (s) => firstNumber(usUnits(s).total_distance_yards, scaled(coach(s).total_distance_meters, YARDS_PER_METRE)),
    },
    smash: {
        label: 'Smash', unit: '', decimals: 2,
        read: (s) => {
            const smash = asNumber(coach(s).smash_factor);
            if (smash !== null) return smash;
            const ball = CARDS.ball_speed.read(s);
            const club = CARDS.club_speed.read(s);
            return ball !== null && club !== null && club > 0 ? ball / club : null;
        },
    },
    launch_angle: {
        label: 'Launch', unit: '\u00b0', decimals: 1,
        read: (s) => firstNumber(s.vertical_launch_angle_degrees, coach(s).vertical_launch_angle_degrees),
    },
    push_pull: {
        label: 'Push / Pull', unit: '\u00b0', decimals: 1, sides: ['L', 'R'],
        read: (s) => asNumber(s.horizontal_launch_angle_degrees),
    },
    total_spin: {
        label: 'Spin', unit: 'rpm', decimals: 0,
        read: (s) => firstNumber(coach(s).total_spin_rpm, s.total_spin_rpm),
    },
    sidespin: {
        label: 'Side Spin', unit: 'rpm', decimals: 0, sides: ['L', 'R'],
        read: (s) => asNumber(coach(s).sidespin_rpm),
    },
    spin_axis: {
        label: 'Spin Axis', unit: '\u00b0', decimals: 1, sides: ['L', 'R'],
        read: (s) => firstNumber(coach(s).spin_axis_degrees, s.spin_axis_degrees),
    },
    club_path: {
        label: 'Club Path', unit: '\u00b0', decimals: 1, signed: true,
        read: (s, left) => handedNumber(coach(s).club_path_degrees, left, true),
    },
    face_angle: {
        label: 'Face Angle', unit: '\u00b0', decimals: 1, signed: true,
        read: (s, left) => handedNumber(coach(s).club_face_to_target_degrees, left, true),
    },
    offline: {
        label: 'Offline', unit: 'yds', decimals: 1, sides: ['L', 'R'],
        read: (s) => firstNumber(usUnits(s).offline_distance_yards, scaled(coach(s).offline_distance_meters, YARDS_PER_METRE)),
    },
    closure_rate: {
        label: 'Closure Rate', unit: '\u00b0/s', decimals: 0,
        read: (s, left) => handedNumber(
            firstMeasured(coach(s).face_closure_rate_dps, s.face_closure_rate_dps, coach(s).closure_rate_dps), left, false),
    },
    apex: {
        label: 'Apex', unit: 'ft', decimals: 0,
        read: (s) => {
            const us = usUnits(s);
            const ogc = coach(s);
            return firstNumber(us.apex_height_feet, scaled(us.apex_height_yards, 3), scaled(us.max_height_yards, 3),
                scaled(us.peak_height_yards, 3), s.apex_height_feet, scaled(ogc.apex_height_meters, FEET_PER_METRE),
                scaled(ogc.max_height_meters, FEET_PER_METRE));
        },
    },
    face_to_path: {
        label: 'Face to Path', unit: '\u00b0', decimals: 1, signed: true,
        read: (s, left) => handedNumber(coach(s).club_face_to_path_degrees, left, true),
    },
    attack_angle: {
        label: 'Attack Angle', unit: '\u00b0', decimals: 1, signed: true,
        read: (s, left) => handedNumber(firstMeasured(coach(s).angle_of_attack_degrees, s.angle_of_attack_degrees), left, false),
    },
    dynamic_loft: {
        label: 'Dynamic Loft', unit: '\u00b0', decimals: 1,
        read: (s, left) => handedNumber(firstMeasured(coach(s).dynamic_loft_degrees, s.dynamic_loft_degrees), left, false),
    },
    hang_time: {
        label: 'Hang Time', unit: 's', decimals: 1,
        read: (s) => asNumber(coach(s).hang_time_seconds),
    },
    descent_angle: {
        label: 'Descent', unit: '\u00b0', decimals: 1,
        read: (s) => asNumber(coach(s).descent_angle_degrees),
    },
});

export const CARD_NAMES = Object.freeze(Object.keys(CARDS));

// The number a card reads from a shot, or null.
export function cardValue(name, shot, leftHanded) {
    const card = CARDS[name];
    if (!card || !isObject(shot)) return null;
    try {
        return asNumber(card.read(shot, leftHanded));
    } catch {
        return null;
    }
}

// "152.3", "+1.2", "3.4 R", or the dash.
export function formatCard(name, value) {
    const card = CARDS[name];
    if (!card || value === null) return MISSING;
    const magnitude = Math.abs(value).toFixed(card.decimals);
    if (card.sides) {
        if (Number(magnitude) === 0) return magnitude;
        return `${magnitude} ${value < 0 ? card.sides[0] : card.sides[1]}`;
    }
    if (card.signed && Number(magnitude) !== 0) return `${value < 0 ? '\u2212' : '+'}${magnitude}`;
    return value < 0 && Number(magnitude) !== 0 ? `\u2212${magnitude}` : magnitude;
}

// The strike on the face in millimetres (heel and high positive), from whichever of the
// device's names for it is present; null when the shot has none.
export function faceImpact(shot) {
    if (!isObject(shot)) return null;
    const ogc = coach(shot);
    const candidates = [ogc.face_impact, ogc.impact_location, ogc.face_contact, shot.face_impact,
        shot.impact_location, shot.face_contact, shot.marked_contact];
    for (const place of candidates) {
        if (!isObject(place)) continue;
        const horizontal = firstNumber(place.horizontal_mm, place.x_mm, place.heel_toe_mm);
        const vertical = firstNumber(place.vertical_mm, place.y_mm, place.high_low_mm);
        if (horizontal !== null && vertical !== null) return { horizontal, vertical };
    }
    return null;
}

export function shotName(shot, leftHanded) {
    const name = resolveHanded(coach(shot).shot_name, leftHanded, false);
    return typeof name === 'string' && name !== '' ? name : null;
}
