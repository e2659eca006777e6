// The overlay layout: which widgets show, where, and how. Any object the server hands us (an
// empty one after a blank save, a hand-edited file, an older layout) is completed from the
// defaults, so a page never has to guard against a missing widget or a string where a number goes.

export const CANVAS_WIDTH = 1920;
export const CANVAS_HEIGHT = 1080;

const W = (x, y, w, h, visible) => ({ x, y, w, h, visible });

export const DEFAULT_WIDGETS = Object.freeze({
    divot: W(30, 30, 250, 250, true),
    face_impact: W(290, 30, 250, 180, true),
    overhead_path: W(550, 30, 250, 200, true),
    side_launch: W(810, 30, 250, 180, true),
    spin_axis_3d: W(1070, 30, 250, 180, true),
    tarnwick_index: W(1330, 30, 220, 110, true),
    wbb_heatmap: W(30, 680, 260, 260, true),
    wbb_cop_dot: W(300, 680, 180, 180, true),
    wbb_balance_bar: W(490, 680, 240, 80, true),
    wbb_force_curve: W(740, 680, 240, 120, false),
    ball_speed: W(30, 970, 140, 70, true),
    club_speed: W(180, 970, 140, 70, true),
    carry: W(330, 970, 140, 70, true),
    total: W(480, 970, 140, 70, false),
    smash: W(630, 970, 140, 70, true),
    launch_angle: W(780, 970, 140, 70, true),
    push_pull: W(930, 970, 140, 70, false),
    total_spin: W(1080, 970, 140, 70, true),
    sidespin: W(1230, 970, 140, 70, false),
    spin_axis: W(1380, 970, 140, 70, true),
    club_path: W(1530, 970, 140, 70, true),
    face_angle: W(1680, 970, 140, 70, true),
    offline: W(1780, 970, 140, 70, false),
    closure_rate: W(1680, 890, 140, 70, true),
    apex: W(1530, 890, 140, 70, true),
    face_to_path: W(1380, 890, 140, 70, false),
    attack_angle: W(1230, 890, 140, 70, false),
    dynamic_loft: W(1080, 890, 140, 70, false),
    hang_time: W(930, 890, 140, 70, false),
    descent_angle: W(780, 890, 140, 70, false),
});

export const WIDGET_NAMES = Object.freeze(Object.keys(DEFAULT_WIDGETS));

export const DEFAULT_CALIBRATION = Object.freeze({ offset_x: 0, offset_y: 0, tilt_deg: 0.0, scale: 1.0 });
export const DEFAULT_STYLING = Object.freeze({ theme: 'dark', font_scale: 1.0, auto_fade_sec: 0 });
export const THEMES = Object.freeze(['dark', 'light', 'glass']);

// Widgets smaller than this cannot be grabbed again in the editor.
export const MIN_WIDGET_SIZE = 40;

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

export function finiteNumber(value, fallback) {
    const number = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
    return typeof number === 'number' && Number.isFinite(number) ? number : fallback;
}

function widgetBox(raw, fallback) {
    const source = isObject(raw) ? raw : {};
    return {
        x: Math.round(finiteNumber(source.x, fallback.x)),
        y: Math.round(finiteNumber(source.y, fallback.y)),
        w: Math.max(1, Math.round(finiteNumber(source.w, fallback.w))),
        h: Math.max(1, Math.round(finiteNumber(source.h, fallback.h))),
        visible: typeof source.visible === 'boolean' ? source.visible : fallback.visible,
    };
}

// A complete layout for drawing: every known widget with integer geometry, the projector
// calibration and the styling, each value from the given layout when usable.
export function normalizeLayout(raw) {
    const layout = isObject(raw) ? raw : {};
    const widgets = isObject(layout.widgets) ? layout.widgets : {};
    const calibration = isObject(layout.divot_calibration) ? layout.divot_calibration : {};
    const styling = isObject(layout.styling) ? layout.styling : {};
    const result = { widgets: {}, divot_calibration: {}, styling: {} };
    for (const name of WIDGET_NAMES) result.widgets[name] = widgetBox(widgets[name], DEFAULT_WIDGETS[name]);
    result.divot_calibration = {
        offset_x: finiteNumber(calibration.offset_x, DEFAULT_CALIBRATION.offset_x),
        offset_y: finiteNumber(calibration.offset_y, DEFAULT_CALIBRATION.offset_y),
        tilt_deg: finiteNumber(calibration.tilt_deg, DEFAULT_CALIBRATION.tilt_deg),
        scale: Math.max(0.05, finiteNumber(calibration.scale, DEFAULT_CALIBRATION.scale)),
    };
    const fontScale = finiteNumber(styling.font_scale, DEFAULT_STYLING.font_scale);
    const fade = finiteNumber(styling.auto_fade_sec, DEFAULT_STYLING.auto_fade_sec);
    result.styling = {
        theme: THEMES.includes(styling.theme) ? styling.theme : DEFAULT_STYLING.theme,
        font_scale: Math.min(4, Math.max(0.25, fontScale)),
        auto_fade_sec: Math.max(0, fade),
    };
    return result;
}

// The object to save: the stored layout with our complete parts laid over it, so keys this
// page does not know (a newer editor's, a user's own) survive the round trip.
export function layoutForSaving(raw, normalized) {
    const base = isObject(raw) ? structuredClone(raw) : {};
    base.widgets = { ...(isObject(base.widgets) ? base.widgets : {}) };
    for (const name of WIDGET_NAMES) {
        const extra = isObject(base.widgets[name]) ? base.widgets[name] : {};
        base.widgets[name] = { ...extra, ...normalized.widgets[name] };
    }
    base.divot_calibration = {
        ...(isObject(base.divot_calibration) ? base.divot_calibration : {}),
        ...normalized.divot_calibration,
    };
    base.styling = { ...(isObject(base.styling) ? base.styling : {}), ...normalized.styling };
    return base;
}

export function defaultLayout() {
    return normalizeLayout({});
}
