// The balance-board part of the configurator, over the program's pressure routes: status,
// simulator, tare, one or two boards, the 50/50 stance alignment, the stance-width measurement
// and the step-on assignment of boards to feet. Pairing help shows only when the program offers
// it; without it the section simply leaves that part out.

import { getJson, postJson } from '/assets/overlay/api.js';

const POLL_MS = 1000;
const $ = (id) => document.getElementById(id);
const text = (id, value) => {
    $(id).textContent = value;
};

function percent(value) {
    return typeof value === 'number' && Number.isFinite(value) ? `${value.toFixed(0)}%` : '\u2014';
}

export class BoardPanel {
    constructor() {
        this.available = true;
        this.timer = null;
        this.devices = [];
    }

    start() {
        $('simulator').addEventListener('change', (event) => this.act('/api/pressure/simulator', { enabled: event.target.checked }));
        $('tare').addEventListener('click', async () => {
            const reply = await this.act('/api/pressure/tare', {});
            text('board-live', reply?.status === 'ok' ? 'tared' : 'tare failed');
        });
        $('board-mode').addEventListener('change', (event) => this.act('/api/pressure/mode', { mode: event.target.value }));
        $('align-start').addEventListener('click', () => this.act('/api/pressure/align_stance', { duration_sec: 4.0 }));
        $('stance-start').addEventListener('click', () => this.act('/api/pressure/stance', { action: 'start' }));
        $('stance-cancel').addEventListener('click', () => this.act('/api/pressure/stance', { action: 'cancel' }));
        $('assign-start').addEventListener('click', () => this.act('/api/pressure/assign', { action: 'start' }));
        $('assign-reset').addEventListener('click', () => this.act('/api/pressure/assign', { action: 'reset' }));
        // With the simulator there are no loads to watch, so the golfer's steps are told by hand.
        const step = (a, b) => this.act('/api/pressure/assign', { action: 'update', weight_a: a, weight_b: b });
        $('assign-step-a').addEventListener('click', () => step(60, 0));
        $('assign-step-b').addEventListener('click', () => step(0, 60));
        $('assign-step-off').addEventListener('click', () => step(0, 0));
        $('assign-scan').addEventListener('click', () => this.scan());
        $('assign-set').addEventListener('click', async () => {
            const reply = await this.act('/api/pressure/assign', { action: 'set', left: $('assign-left').value, right: $('assign-right').value });
            text('assign-result', reply?.status === 'ok' ? '\u2713 Boards assigned' : reply?.message ?? 'Not assigned');
        });
        $('open-bt').addEventListener('click', () => this.act('/api/pressure/open_bt_settings', {}));
        this.loadPairing();
        this.poll();
    }

    // A write to the program; the panel reads the new state straight after.
    async act(path, body) {
        let reply = null;
        try {
            const result = await postJson(path, body);
            reply = result.body;
            if (!result.ok) text('board-live', reply?.message ?? `request refused (${result.status})`);
        } catch {
            text('board-live', 'the program cannot be reached');
        }
        this.refresh();
        return reply;
    }

    async loadPairing() {
        try {
            const { ok, body } = await getJson('/api/pressure/pin');
            if (!ok || body?.status !== 'ok') return;
            text('pin-mac', body.host_mac_formatted || 'not found');
            text('pin-display', body.pin_display || '\u2014');
            text('pin-note', body.pin_entry_note || '');
            $('pairing').hidden = false;
        } catch {
            // No pairing help in this program: the part stays hidden.
        }
    }

    async scan() {
        const { body } = await postJson('/api/pressure/assign', { action: 'devices' }).catch(() => ({ body: null }));
        this.devices = Array.isArray(body?.devices) ? body.devices : [];
        for (const id of ['assign-left', 'assign-right']) {
            const select = $(id);
            select.replaceChildren(
                ...this.devices.map((device) => {
                    const option = document.createElement('option');
                    option.value = device;
                    option.textContent = device;
                    return option;
                }),
            );
        }
        text('assign-result', `${this.devices.length} board${this.devices.length === 1 ? '' : 's'} found`);
    }

    poll() {
        clearTimeout(this.timer);
        this.refresh().finally(() => {
            this.timer = setTimeout(() => this.poll(), POLL_MS);
        });
    }

    async refresh() {
        let status;
        try {
            status = await getJson('/api/pressure/status');
        } catch {
            return;
        }
        if (status.status === 404) {
            this.available = false;
            $('board-unavailable').hidden = false;
            $('board-body').hidden = true;
            return;
        }
        const s = status.body ?? {};
        text('board-connected', s.connected ? 'connected' : 'no board');
        text('board-source', s.mode === 'simulator' ? 'simulator' : 'hardware');
        text('board-devices', String(s.device_count ?? 0));
        const simulator = $('simulator');
        if (document.activeElement !== simulator) simulator.checked = s.mode === 'simulator';
        $('assign-simulated').hidden = s.mode !== 'simulator';
        const mode = $('board-mode');
        if (document.activeElement !== mode && (s.board_mode === 'single' || s.board_mode === 'dual')) mode.value = s.board_mode;
        document.getElementById('board-panel').dataset.connected = String(Boolean(s.connected));

        const [align, stance, assign] = await Promise.all(
            ['/api/pressure/align_stance', '/api/pressure/stance', '/api/pressure/assign'].map((path) =>
                getJson(path).then((r) => (r.ok ? r.body : null)).catch(() => null)),
        );
        if (align) {
            $('align-progress').value = Number(align.progress) || 0;
            const multipliers = Array.isArray(align.multipliers) ? ` (L \u00d7${Number(align.multipliers[0]).toFixed(2)}, R \u00d7${Number(align.multipliers[1]).toFixed(2)})` : '';
            text('align-message', `${align.message ?? ''}${align.active ? '' : multipliers}`);
        }
        if (stance) {
            const width = typeof stance.stance_width_mm === 'number' ? `Stance width ${stance.stance_width_mm.toFixed(0)} mm` : '';
            text('stance-message', stance.instruction || width || 'Not measured');
        }
        if (assign) {
            text('assign-phase', assign.phase ?? 'idle');
            $('assign-phase').dataset.phase = assign.phase ?? 'idle';
            text('assign-message', assign.message ?? '');
            const a = assign.board_a_weight;
            const b = assign.board_b_weight;
            text('assign-weights', typeof a === 'number' && typeof b === 'number' ? `Board A ${a.toFixed(1)} kg \u00b7 Board B ${b.toFixed(1)} kg` : '');
        }
    }

    live(frame) {
        if (!frame || typeof frame !== 'object') return;
        text('board-live', `L ${percent(frame.pct_left)} \u00b7 R ${percent(frame.pct_right)} \u00b7 ${typeof frame.total_kg === 'number' ? frame.total_kg.toFixed(1) : '\u2014'} kg`);
    }
}
