// The range page ("/range"): every shot flies over a 3D driving range, the club for the next
// shots is picked from the golfer's bag, and the combine test is started, followed and ended
// here. Picks and combine runs go to the program, which tags the following shots with them.

import { getJson, postJson } from '/assets/overlay/api.js';
import { LiveFeed } from '/assets/overlay/live.js';
import { flightPath, shotDistances } from './flight.js';

const $ = (id) => document.getElementById(id);
const MISSING = '\u2014';
const fmt = (value, digits = 1) => (typeof value === 'number' && Number.isFinite(value) ? value.toFixed(digits) : MISSING);
const ROLE_NAMES = { short: 'Short', mid: 'Mid', long: 'Long' };

let range = null;
let currentClub = null;

async function startScene() {
    const view = $('view');
    let created = null;
    try {
        const { createRenderer, RangeScene } = await import('./scene.js');
        created = await createRenderer(view);
        if (created) {
            range = new RangeScene(view, created.renderer);
            document.documentElement.dataset.renderer = created.kind;
            return;
        }
    } catch (error) {
        console.warn('range: the 3D view could not start', error);
    }
    document.documentElement.dataset.renderer = 'none';
    const message = $('render-message');
    message.textContent = 'This browser cannot draw the 3D range: it offers neither WebGPU nor WebGL 2. ' +
        'Turn on hardware acceleration in the browser settings, or open this page in a current Chrome, Edge, Firefox or Safari.';
    message.hidden = false;
}

function showShot(shot) {
    const d = shotDistances(shot);
    $('s-carry').textContent = fmt(d.carry);
    $('s-total').textContent = fmt(d.total);
    $('s-offline').textContent = d.offline === null ? MISSING : `${Math.abs(d.offline).toFixed(1)} ${d.offline < 0 ? 'L' : 'R'}`;
    $('s-apex').textContent = fmt(d.apex);
    $('s-club').textContent = typeof shot?.club === 'string' ? shot.club : '';
    const path = flightPath(shot);
    if (path && range) {
        range.addShot(path, typeof shot.club_color === 'string' ? shot.club_color : '#ffcc33');
        const root = document.documentElement;
        root.dataset.flights = String(Number(root.dataset.flights ?? 0) + 1);
        root.dataset.lastCarry = path.distances.carry.toFixed(2);
    }
}

async function loadBag() {
    const select = $('club');
    let clubs = [];
    try {
        const { ok, body } = await getJson('/api/bag');
        if (ok && Array.isArray(body?.clubs)) clubs = body.clubs.filter((club) => typeof club?.name === 'string' && club.name);
    } catch {
        clubs = [];
    }
    if (clubs.length === 0) {
        select.replaceChildren(new Option('No bag found', ''));
        select.disabled = true;
        return;
    }
    const options = [new Option('Pick a club\u2026', '')];
    for (const club of clubs) options.push(new Option(club.name, club.name));
    select.replaceChildren(...options);
    select.disabled = false;
    showClub(currentClub);
}

function showClub(name) {
    currentClub = typeof name === 'string' && name ? name : null;
    const select = $('club');
    if (currentClub && [...select.options].some((option) => option.value === currentClub)) select.value = currentClub;
    document.documentElement.dataset.club = currentClub ?? '';
}

async function pickClub(name) {
    if (!name) return;
    $('club-status').textContent = 'Sending\u2026';
    try {
        const { ok, body } = await postJson('/api/club', { club: name });
        if (ok) {
            showClub(body?.club ?? name);
            $('club-status').textContent = `\u2713 ${body?.club ?? name} for the next shots`;
        } else {
            $('club-status').textContent = body?.message ?? 'The program refused the club';
            showClub(currentClub);
        }
    } catch {
        $('club-status').textContent = 'The program cannot be reached';
    }
}

function stationItem(station) {
    const item = document.createElement('li');
    item.dataset.role = station.role ?? '';
    const counted = Number(station.counted) || 0;
    const needed = Number(station.needed) || 10;
    item.dataset.counted = String(counted);
    const title = document.createElement('div');
    const score = typeof station.score === 'number' ? ` \u00b7 ${station.score.toFixed(1)}` : '';
    title.textContent = `${ROLE_NAMES[station.role] ?? station.role}: ${station.club} \u2014 ${counted}/${needed}${score}`;
    const bar = document.createElement('div');
    bar.className = 'bar';
    const fill = document.createElement('span');
    fill.style.width = `${Math.min(100, (100 * counted) / needed)}%`;
    bar.append(fill);
    item.append(title, bar);
    return item;
}

async function refreshCombine() {
    let status;
    try {
        const { ok, body } = await getJson('/api/combine');
        if (!ok) {
            $('combine-plan').textContent = body?.message ?? 'Combine status unavailable';
            return;
        }
        status = body ?? {};
    } catch {
        return;
    }
    const active = status.active === true;
    const combine = $('combine');
    combine.dataset.active = String(active);
    $('combine-start').hidden = active;
    $('combine-end').hidden = !active;
    const protocol = status.protocol ?? {};
    const planned = Array.isArray(protocol.stations) ? protocol.stations : [];
    $('combine-plan').textContent = planned.length
        ? `${planned.map((s) => `${ROLE_NAMES[s.role] ?? s.role}: ${s.club}`).join(' \u00b7 ')} \u2014 ${protocol.shots_per_station ?? 10} swings each`
        : protocol.reason ?? '';
    const result = status.result;
    const stations = active && Array.isArray(result?.stations) ? result.stations : [];
    $('combine-stations').replaceChildren(...stations.map(stationItem));
    const counted = stations.reduce((sum, s) => sum + (Number(s.counted) || 0), 0);
    combine.dataset.counted = String(counted);
    $('combine-score').textContent = active && typeof result?.score === 'number' ? `Score ${result.score.toFixed(1)}` : '';
    const history = status.history;
    $('combine-history').textContent = history && typeof history.runs === 'number'
        ? `${history.runs} run${history.runs === 1 ? '' : 's'} \u00b7 latest ${fmt(history.latest)} \u00b7 best ${fmt(history.best)}`
        : '';
}

async function combineAction(action) {
    $('combine-message').textContent = '';
    try {
        const { ok, body } = await postJson('/api/combine', { action });
        if (!ok) $('combine-message').textContent = body?.message ?? 'The program refused the combine';
    } catch {
        $('combine-message').textContent = 'The program cannot be reached';
    }
    await refreshCombine();
}

function main() {
    $('club').addEventListener('change', (event) => pickClub(event.target.value));
    $('combine-start').addEventListener('click', () => combineAction('start'));
    $('combine-end').addEventListener('click', () => combineAction('end'));
    const scene = startScene();
    new LiveFeed({
        status: (state) => {
            $('link').textContent = state === 'live' ? '' : 'Reconnecting to the program\u2026';
            document.documentElement.dataset.link = state;
        },
        init: async (message) => {
            showClub(message.club);
            await loadBag();
            refreshCombine();
            await scene;
            if (message.data && typeof message.data === 'object') showShot(message.data);
        },
        shot: async (message) => {
            await scene;
            showShot(message.data);
            refreshCombine();
        },
        club: (message) => showClub(message.club),
        combine: () => refreshCombine(),
    }).start();
    document.documentElement.dataset.ready = 'true';
}

main();
