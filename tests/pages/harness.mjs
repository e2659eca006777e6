// What every page test shares: the real program started offscreen on a temporary home with its
// own stand-in launch monitor, a headless Chromium from PATH, and a watch on each page for
// script errors and for requests that leave the program's own origin. Everything started here
// is stopped again, also when a test fails or the run is interrupted.

import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

export const SKIP = 77;
const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '..', '..');

const CHROMIUM_NAMES = ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable'];
export const CHROMIUM_ARGS = [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader',
];

const children = new Set();
const scratch = new Set();
process.on('exit', () => {
    for (const child of children) {
        try {
            child.kill('SIGKILL');
        } catch {
            // already gone
        }
    }
    for (const dir of scratch) fs.rmSync(dir, { recursive: true, force: true });
});
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(130));

function findOnPath(names) {
    for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
        for (const name of names) {
            const candidate = path.join(dir, name);
            try {
                fs.accessSync(candidate, fs.constants.X_OK);
                return candidate;
            } catch {
                // not here
            }
        }
    }
    return null;
}

// The program and the simulator from the command line (as CTest passes them) or the
// environment; playwright-core and Chromium, or the run is skipped (exit 77).
export async function requirements() {
    const [app = process.env.TWK_APP, novaSim = process.env.TWK_NOVA_SIM] = process.argv.slice(2);
    if (!app || !novaSim) {
        console.error('usage: node <test>.mjs TARNWICK_APP NOVA_SIM');
        process.exit(2);
    }
    const chromiumPath = process.env.TWK_CHROMIUM || findOnPath(CHROMIUM_NAMES);
    let playwright = null;
    try {
        playwright = await import(path.join(repoRoot, 'node_modules', 'playwright-core', 'index.mjs'));
    } catch {
        playwright = null;
    }
    if (!playwright || !chromiumPath) {
        console.log(`SKIP: ${!playwright ? 'node_modules/playwright-core is missing (npm ci)' : 'no chromium on PATH'}`);
        process.exit(SKIP);
    }
    return { app: path.resolve(app), novaSim: path.resolve(novaSim), chromiumPath, chromium: playwright.chromium };
}

function tempDir(name) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), `twk-pages-${name}-`));
    scratch.add(dir);
    return dir;
}

// Lines of a child's output, kept, and waited for.
class Console {
    constructor(child) {
        this.text = '';
        this.waiters = [];
        for (const stream of [child.stdout, child.stderr]) {
            stream.setEncoding('utf8');
            stream.on('data', (chunk) => {
                this.text += chunk;
                this.waiters = this.waiters.filter((waiter) => !waiter());
            });
        }
        const ended = (error) => {
            this.exited = true;
            if (error) this.text += `\n[harness] ${error.message}\n`;
            this.waiters = this.waiters.filter((waiter) => !waiter());
        };
        child.on('exit', () => ended());
        child.on('error', (error) => ended(error));
    }

    // Resolves with the first match of the pattern at or after offset.
    waitFor(pattern, { from = 0, seconds = 30, what = String(pattern) } = {}) {
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => {
                reject(new Error(`waited ${seconds} s for ${what}; output so far:\n${this.text.slice(-4000)}`));
            }, seconds * 1000);
            const check = () => {
                const match = pattern.exec(this.text.slice(from));
                if (match) {
                    clearTimeout(timer);
                    resolve(match);
                    return true;
                }
                if (this.exited) {
                    clearTimeout(timer);
                    reject(new Error(`the process ended while waiting for ${what}; output:\n${this.text.slice(-4000)}`));
                    return true;
                }
                return false;
            };
            if (!check()) this.waiters.push(check);
        });
    }
}

function stopChild(child, { gentle } = {}) {
    return new Promise((resolve) => {
        if (child.exitCode !== null || child.signalCode !== null) {
            children.delete(child);
            resolve();
            return;
        }
        const hard = setTimeout(() => child.kill('SIGKILL'), 5000);
        child.once('exit', () => {
            clearTimeout(hard);
            children.delete(child);
            resolve();
        });
        if (gentle) gentle();
        else child.kill('SIGTERM');
    });
}

export function sessionHistory({ leftHanded = false, bag = DEFAULT_TEST_BAG, shots = [] } = {}) {
    return {
        sessions: [{ id: 'sess_pages', name: 'Page tests', created_at: '2026-01-05 09:00', shots }],
        is_left_handed: leftHanded,
        bag,
    };
}

const club = (name, category, loft, lie) => ({
    name, category, brand: 'Generic', model: '', loft_deg: loft, lie_deg: lie, shaft: '', notes: '',
});
export const DEFAULT_TEST_BAG = [
    club('Driver', 'Woods & Drivers', 10.5, 56.0),
    club('3 Wood', 'Woods & Drivers', 15.0, 56.5),
    club('7 Iron', 'Irons', 31.0, 62.5),
    club('9 Iron', 'Irons', 40.0, 63.5),
    club('PW', 'Wedges', 45.0, 64.0),
];
export const testClub = club;

// The program on a fresh home and data folder, its launch monitor a nova-sim of its own.
export class AppSession {
    static async start({ app, novaSim, history, layout, seed = 7 }) {
        const session = new AppSession();
        session.root = tempDir('app');
        session.home = path.join(session.root, 'home');
        session.dataHome = path.join(session.root, 'data');
        session.dataDir = path.join(session.dataHome, 'tarnwick');
        session.historyFile = path.join(session.dataDir, 'tarnwick_session_history.json');
        session.layoutFile = path.join(session.home, '.config', 'tarnwick', 'overlay_layout.json');
        fs.mkdirSync(session.dataDir, { recursive: true });
        fs.mkdirSync(session.home, { recursive: true });
        if (history) fs.writeFileSync(session.historyFile, JSON.stringify(history, null, 1));
        if (layout) {
            fs.mkdirSync(path.dirname(session.layoutFile), { recursive: true });
            fs.writeFileSync(session.layoutFile, JSON.stringify(layout, null, 2));
        }
        try {
            await session.startSimulator(novaSim, seed);
            await session.startApp(app);
            await session.waitForLink();
        } catch (error) {
            await session.stop().catch(() => {});
            throw error;
        }
        return session;
    }

    async startSimulator(novaSim, seed) {
        this.sim = spawn(novaSim, ['--port', '0', '--bind', '127.0.0.1', '--no-mdns', '--seed', String(seed)], {
            stdio: ['pipe', 'pipe', 'pipe'],
        });
        children.add(this.sim);
        this.simConsole = new Console(this.sim);
        const [, port] = await this.simConsole.waitFor(/listening on ws:\/\/127\.0\.0\.1:(\d+)/, { what: 'nova-sim to listen' });
        this.novaPort = Number(port);
    }

    async startApp(app) {
        const env = {
            ...process.env,
            HOME: this.home,
            XDG_DATA_HOME: this.dataHome,
            QT_QPA_PLATFORM: 'offscreen',
            TWK_SKIP_SPLASH: '1',
            NOVA_IP: '127.0.0.1',
            NOVA_PORT: String(this.novaPort),
            TWK_OVERLAY_BIND: '127.0.0.1',
            TWK_OVERLAY_PORT: '0',
        };
        delete env.TWK_SHOT_SOURCE;
        delete env.TWK_SHOT_SOURCE_FILE;
        delete env.TWK_GSPRO_DB;
        this.app = spawn(app, ['--no-splash'], { env, cwd: this.root, stdio: ['ignore', 'pipe', 'pipe'] });
        children.add(this.app);
        this.appConsole = new Console(this.app);
        const [, port] = await this.appConsole.waitFor(/Started OBS Overlay Server on http:\/\/localhost:(\d+)/, {
            seconds: 60,
            what: 'the overlay server to start',
        });
        this.origin = `http://127.0.0.1:${port}`;
    }

    // The program reaches the simulator on its own schedule; pings tell when it is there.
    async waitForLink() {
        const deadline = Date.now() + 30000;
        while (Date.now() < deadline) {
            const from = this.simConsole.text.length;
            this.sim.stdin.write('ping harness\n');
            const [, reached] = await this.simConsole.waitFor(/ping 'harness' -> ([^\n]+)\n/, { from, what: 'a ping' });
            if (/sent to 1 client/.test(reached)) return;
            await new Promise((resolve) => setTimeout(resolve, 250));
        }
        throw new Error(`the program never connected to nova-sim; its console:\n${this.appConsole.text.slice(-3000)}`);
    }

    url(pathAndQuery = '/') {
        return `${this.origin}${pathAndQuery}`;
    }

    // One shot from the launch monitor; resolves with its shotId once it was sent.
    async fireShot() {
        const from = this.simConsole.text.length;
        this.sim.stdin.write('shot\n');
        const [, shotId, reached] = await this.simConsole.waitFor(/shot (\S+) \([^)]*\):[^\n]*-> ([^\n]+)\n/, { from, what: 'a shot' });
        assert.match(reached, /sent to 1 client/, 'the program is not connected to nova-sim');
        return shotId;
    }

    readHistory() {
        return JSON.parse(fs.readFileSync(this.historyFile, 'utf8'));
    }

    // The stored shot with this id, once the program has saved it.
    async storedShot(shotId, seconds = 10) {
        return eventually(() => {
            if (!fs.existsSync(this.historyFile)) return null;
            for (const session of this.readHistory().sessions ?? []) {
                for (const shot of session.shots ?? []) if (shot.shotId === shotId) return shot;
            }
            return null;
        }, { seconds, what: `shot ${shotId} in the history file` });
    }

    async api(route, body) {
        const options = body === undefined ? {} : { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) };
        const response = await fetch(this.url(route), options);
        return { status: response.status, body: await response.json() };
    }

    // Stops both programs; fails when the program had ended by itself or reported a sanitizer
    // finding while the pages used it.
    async stop() {
        const sim = this.sim;
        const app = this.app;
        const endedEarly = app && (app.exitCode !== null || app.signalCode !== null);
        if (app) await stopChild(app);
        if (sim) await stopChild(sim, { gentle: () => sim.stdin.end('quit\n') });
        const output = this.appConsole?.text ?? '';
        if (endedEarly || /ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer/.test(output)) {
            throw new Error(`the program ${endedEarly ? `ended early (${app.exitCode ?? app.signalCode})` : 'reported a sanitizer finding'}:\n${output.slice(-4000)}`);
        }
    }
}

// Polls until the function returns something other than null, undefined or false.
export async function eventually(probe, { seconds = 10, every = 100, what = 'a condition' } = {}) {
    const deadline = Date.now() + seconds * 1000;
    let last;
    for (;;) {
        try {
            last = await probe();
            if (last !== null && last !== undefined && last !== false) return last;
        } catch (error) {
            last = error;
        }
        if (Date.now() > deadline) throw new Error(`waited ${seconds} s for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
        await new Promise((resolve) => setTimeout(resolve, every));
    }
}

// One headless Chromium with a profile of its own, for a whole test file.
export async function launchBrowser({ chromium, chromiumPath }) {
    const profile = tempDir('chromium');
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: chromiumPath,
        headless: true,
        args: CHROMIUM_ARGS,
        viewport: { width: 1920, height: 1080 },
    });
    return context;
}

// The program and one browser for a whole test file: both start before its first test (then the
// file's own setup, given them, runs) and stop after its last. The returned object's app and
// browser are set once the file's tests run.
export function appAndBrowser(env, sessionOptions, setup = async () => {}) {
    const shared = { app: null, browser: null };
    before(async () => {
        shared.app = await AppSession.start({ ...env, ...sessionOptions });
        shared.browser = await launchBrowser(env);
        await setup(shared);
    });
    after(async () => {
        await shared.browser?.close();
        await shared.app?.stop();
    });
    return shared;
}

// Fails the test on script errors, console errors and requests to anywhere but the program.
// Expected refusals (a 400 the test provokes, the absent pairing route) are named by path.
export function watchPage(page, origin, { allowRefused = [] } = {}) {
    const problems = [];
    const allowed = (url) => {
        try {
            const { pathname } = new URL(url);
            return allowRefused.includes(pathname);
        } catch {
            return false;
        }
    };
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('console', (message) => {
        if (message.type() !== 'error') return;
        const where = message.location()?.url ?? '';
        if (/^Failed to load resource/.test(message.text()) && allowed(where)) return;
        problems.push(`console error: ${message.text()} (${where})`);
    });
    page.on('request', (request) => {
        const url = new URL(request.url());
        if (url.protocol === 'data:') return;
        if (url.origin !== origin) problems.push(`request outside the program: ${request.url()}`);
    });
    page.on('websocket', (socket) => {
        const url = new URL(socket.url());
        if (url.host !== new URL(origin).host) problems.push(`WebSocket outside the program: ${socket.url()}`);
    });
    return {
        problems,
        assertClean() {
            assert.deepEqual(problems, [], 'the page reported problems');
        },
    };
}

// Waits for a condition in the page. Polled on a timer rather than on animation frames, which a
// tab behind another one does not get.
export function until(page, condition, arg, options = {}) {
    return page.waitForFunction(condition, arg, { polling: 100, ...options });
}

export async function openPage(context, origin, route, options = {}) {
    const page = await context.newPage();
    const watch = watchPage(page, origin, options);
    if (options.beforeLoad) await options.beforeLoad(page);
    await page.goto(`${origin}${route}`);
    await until(page, () => document.documentElement.dataset.ready === 'true');
    if (options.waitForLink !== false) await until(page, () => document.documentElement.dataset.link === 'live');
    return { page, watch };
}

// The values a widget shows: its data-* attributes and texts.
export async function widget(page, name) {
    return page.evaluate((widgetName) => {
        const node = document.querySelector(`[data-widget="${widgetName}"]`);
        if (!node) return null;
        const value = node.querySelector('.w-value, .t-value');
        return {
            ...node.dataset,
            text: value ? value.textContent : node.textContent,
            valueData: value?.dataset.value ?? null,
            caption: node.querySelector('.w-caption')?.textContent ?? '',
            hidden: node.hidden,
            faded: node.classList.contains('faded'),
        };
    }, name);
}

export function hasTool(name) {
    return spawnSync('sh', ['-c', `command -v ${name}`]).status === 0;
}
