// The balance-board widgets. They follow the live "pressure" frames (about 30 a second while a
// board streams) and the "shot_pressure" trace that arrives some three seconds after a shot.
// Frames carry loads in kg, shares in percent and the centre of pressure in millimetres.

import { asNumber, MISSING } from './values.js';

// Half the distance between the board's load cells, in mm: the range of the centre of pressure.
const HALF_SPAN_X = 216;
const HALF_SPAN_Y = 119;
const TRAIL_LENGTH = 24;
const CURVE_FRAMES = 150;
// How long a shot's captured trace stays on the force curve before the live line returns.
export const TRACE_HOLD_MS = 8000;

export const BOARD_WIDGETS = Object.freeze({
    wbb_heatmap: { label: 'Pressure' },
    wbb_cop_dot: { label: 'Centre of Pressure' },
    wbb_balance_bar: { label: 'Balance' },
    wbb_force_curve: { label: 'Weight Shift' },
});

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

export class BoardState {
    constructor() {
        this.frame = null;
        this.frames = 0;
        this.trail = [];
        this.curve = [];
        this.trace = null;
        this.traceAt = 0;
    }

    push(frame) {
        if (!isObject(frame)) return false;
        this.frame = frame;
        this.frames += 1;
        const x = asNumber(frame.cop_x);
        const y = asNumber(frame.cop_y);
        if (x !== null && y !== null) {
            this.trail.push([x, y]);
            if (this.trail.length > TRAIL_LENGTH) this.trail.shift();
        }
        const left = asNumber(frame.pct_left);
        this.curve.push(left);
        if (this.curve.length > CURVE_FRAMES) this.curve.shift();
        return true;
    }

    takeTrace(frames, now) {
        if (!Array.isArray(frames) || frames.length === 0) return false;
        this.trace = frames.filter(isObject);
        this.traceAt = now;
        return this.trace.length > 0;
    }

    // The captured frame nearest the impact, or null.
    impactFrame() {
        if (!this.trace) return null;
        let best = null;
        for (const frame of this.trace) {
            const t = asNumber(frame.rel_time_s);
            if (t === null) continue;
            if (best === null || Math.abs(t) < Math.abs(best.rel_time_s)) best = frame;
        }
        return best;
    }

    showingTrace(now) {
        return this.trace !== null && now - this.traceAt < TRACE_HOLD_MS;
    }
}

function loadsOf(frame) {
    const cells = Array.isArray(frame?.raw_cells) ? frame.raw_cells.map((v) => Math.max(0, asNumber(v) ?? 0)) : null;
    return cells && cells.length === 4 ? cells : null;
}

function boardRect(width, height) {
    const aspect = HALF_SPAN_X / HALF_SPAN_Y;
    let w = width - 16;
    let h = w / aspect;
    if (h > height - 16) {
        h = height - 16;
        w = h * aspect;
    }
    return { x: (width - w) / 2, y: (height - h) / 2, w, h };
}

function copPoint(rect, x, y) {
    const px = rect.x + rect.w / 2 + (Math.max(-1, Math.min(1, x / HALF_SPAN_X)) * rect.w) / 2;
    // Positive cop_y lies towards the toes, drawn up.
    const py = rect.y + rect.h / 2 - (Math.max(-1, Math.min(1, y / HALF_SPAN_Y)) * rect.h) / 2;
    return [px, py];
}

export function drawHeatmap(ctx, width, height, board, colours) {
    const rect = boardRect(width, height);
    ctx.fillStyle = 'rgba(255,255,255,0.06)';
    ctx.strokeStyle = colours.line;
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.roundRect(rect.x, rect.y, rect.w, rect.h, 14);
    ctx.fill();
    ctx.stroke();
    const loads = loadsOf(board.frame);
    if (!loads) return { caption: MISSING, data: { total: '' } };
    const sum = loads.reduce((a, b) => a + b, 0);
    const corners = [
        [rect.x + rect.w * 0.2, rect.y + rect.h * 0.25],
        [rect.x + rect.w * 0.8, rect.y + rect.h * 0.25],
        [rect.x + rect.w * 0.2, rect.y + rect.h * 0.75],
        [rect.x + rect.w * 0.8, rect.y + rect.h * 0.75],
    ];
    ctx.save();
    ctx.beginPath();
    ctx.roundRect(rect.x, rect.y, rect.w, rect.h, 14);
    ctx.clip();
    ctx.globalCompositeOperation = 'lighter';
    loads.forEach((load, i) => {
        const share = sum > 0 ? load / sum : 0;
        const [x, y] = corners[i];
        const radius = rect.h * (0.25 + share * 0.9);
        const glow = ctx.createRadialGradient(x, y, 0, x, y, radius);
        const hue = 220 - Math.min(1, share * 2.2) * 220;
        glow.addColorStop(0, `hsla(${hue}, 90%, 55%, ${0.25 + share * 0.75})`);
        glow.addColorStop(1, `hsla(${hue}, 90%, 55%, 0)`);
        ctx.fillStyle = glow;
        ctx.fillRect(rect.x, rect.y, rect.w, rect.h);
    });
    ctx.restore();
    ctx.strokeStyle = colours.line;
    ctx.beginPath();
    ctx.moveTo(rect.x + rect.w / 2, rect.y);
    ctx.lineTo(rect.x + rect.w / 2, rect.y + rect.h);
    ctx.stroke();
    const x = asNumber(board.frame.cop_x);
    const y = asNumber(board.frame.cop_y);
    if (x !== null && y !== null && sum > 0) {
        const [px, py] = copPoint(rect, x, y);
        ctx.beginPath();
        ctx.arc(px, py, 6, 0, Math.PI * 2);
        ctx.fillStyle = '#ffffff';
        ctx.fill();
    }
    const total = asNumber(board.frame.total_kg);
    return { caption: total === null ? MISSING : `${total.toFixed(1)} kg`, data: { total: total === null ? '' : total.toFixed(2) } };
}

export function drawCopDot(ctx, width, height, board, colours) {
    const rect = boardRect(width, height);
    ctx.strokeStyle = colours.line;
    ctx.lineWidth = 1.5;
    ctx.strokeRect(rect.x, rect.y, rect.w, rect.h);
    ctx.setLineDash([4, 4]);
    ctx.beginPath();
    ctx.moveTo(rect.x + rect.w / 2, rect.y);
    ctx.lineTo(rect.x + rect.w / 2, rect.y + rect.h);
    ctx.moveTo(rect.x, rect.y + rect.h / 2);
    ctx.lineTo(rect.x + rect.w, rect.y + rect.h / 2);
    ctx.stroke();
    ctx.setLineDash([]);
    if (board.trail.length === 0) return { caption: MISSING, data: { x: '', y: '' } };
    board.trail.forEach(([x, y], i) => {
        const [px, py] = copPoint(rect, x, y);
        ctx.beginPath();
        ctx.arc(px, py, 2 + (i / board.trail.length) * 2, 0, Math.PI * 2);
        ctx.fillStyle = colours.accent;
        ctx.globalAlpha = 0.15 + (0.6 * i) / board.trail.length;
        ctx.fill();
    });
    ctx.globalAlpha = 1;
    const [x, y] = board.trail[board.trail.length - 1];
    const [px, py] = copPoint(rect, x, y);
    ctx.beginPath();
    ctx.arc(px, py, 7, 0, Math.PI * 2);
    ctx.fillStyle = colours.accent;
    ctx.fill();
    ctx.strokeStyle = '#ffffff';
    ctx.lineWidth = 2;
    ctx.stroke();
    return { caption: `${x.toFixed(0)} / ${y.toFixed(0)} mm`, data: { x: x.toFixed(1), y: y.toFixed(1) } };
}

export function drawBalanceBar(ctx, width, height, board, colours, now) {
    const left = asNumber(board.frame?.pct_left);
    const right = asNumber(board.frame?.pct_right);
    const barY = 4;
    const barH = Math.max(10, height - 8);
    ctx.fillStyle = 'rgba(255,255,255,0.08)';
    ctx.beginPath();
    ctx.roundRect(4, barY, width - 8, barH, barH / 2);
    ctx.fill();
    if (left === null || right === null) return { caption: `L ${MISSING} \u00b7 R ${MISSING}`, data: { left: '', right: '' } };
    const share = left + right > 0 ? left / (left + right) : 0.5;
    ctx.save();
    ctx.beginPath();
    ctx.roundRect(4, barY, width - 8, barH, barH / 2);
    ctx.clip();
    ctx.fillStyle = colours.cool;
    ctx.fillRect(4, barY, (width - 8) * share, barH);
    ctx.fillStyle = colours.warm;
    ctx.fillRect(4 + (width - 8) * share, barY, (width - 8) * (1 - share), barH);
    ctx.restore();
    ctx.strokeStyle = '#ffffff';
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.moveTo(width / 2, barY - 2);
    ctx.lineTo(width / 2, barY + barH + 2);
    ctx.stroke();
    let caption = `L ${left.toFixed(0)}% \u00b7 R ${right.toFixed(0)}%`;
    const impact = board.showingTrace(now) ? board.impactFrame() : null;
    const impactLeft = asNumber(impact?.pct_left);
    if (impactLeft !== null) caption += ` \u00b7 impact L ${impactLeft.toFixed(0)}%`;
    return {
        caption,
        data: { left: left.toFixed(1), right: right.toFixed(1), impactLeft: impactLeft === null ? '' : impactLeft.toFixed(1) },
    };
}

export function drawForceCurve(ctx, width, height, board, colours, now) {
    const top = 6;
    const bottom = height - 6;
    const midY = (top + bottom) / 2;
    ctx.strokeStyle = colours.line;
    ctx.lineWidth = 1;
    ctx.setLineDash([4, 4]);
    ctx.beginPath();
    ctx.moveTo(4, midY);
    ctx.lineTo(width - 4, midY);
    ctx.stroke();
    ctx.setLineDash([]);
    const yOf = (pct) => bottom - (Math.max(0, Math.min(100, pct)) / 100) * (bottom - top);
    const trace = board.showingTrace(now) ? board.trace : null;
    if (trace) {
        const times = trace.map((f) => asNumber(f.rel_time_s)).filter((t) => t !== null);
        const first = Math.min(...times, -5);
        const last = Math.max(...times, 3.2);
        const xOf = (t) => 4 + ((t - first) / (last - first)) * (width - 8);
        ctx.strokeStyle = colours.warm;
        ctx.lineWidth = 2;
        ctx.beginPath();
        let started = false;
        for (const frame of trace) {
            const t = asNumber(frame.rel_time_s);
            const pct = asNumber(frame.pct_left);
            if (t === null || pct === null) continue;
            if (started) ctx.lineTo(xOf(t), yOf(pct));
            else ctx.moveTo(xOf(t), yOf(pct));
            started = true;
        }
        ctx.stroke();
        ctx.strokeStyle = colours.danger;
        ctx.beginPath();
        ctx.moveTo(xOf(0), top);
        ctx.lineTo(xOf(0), bottom);
        ctx.stroke();
        return { caption: `Shot trace \u00b7 ${trace.length} frames`, data: { mode: 'trace', traceFrames: String(trace.length) } };
    }
    const values = board.curve;
    if (values.every((v) => v === null)) return { caption: `Left share ${MISSING}`, data: { mode: 'live', traceFrames: '' } };
    ctx.strokeStyle = colours.accent;
    ctx.lineWidth = 2;
    ctx.beginPath();
    let started = false;
    values.forEach((pct, i) => {
        if (pct === null) {
            started = false;
            return;
        }
        const x = 4 + (i / (CURVE_FRAMES - 1)) * (width - 8);
        if (started) ctx.lineTo(x, yOf(pct));
        else ctx.moveTo(x, yOf(pct));
        started = true;
    });
    ctx.stroke();
    const latest = values[values.length - 1];
    return { caption: `Left share ${latest === null ? MISSING : `${latest.toFixed(0)}%`}`, data: { mode: 'live', traceFrames: '' } };
}

export const BOARD_DRAW = Object.freeze({
    wbb_heatmap: drawHeatmap,
    wbb_cop_dot: drawCopDot,
    wbb_balance_bar: drawBalanceBar,
    wbb_force_curve: drawForceCurve,
});
