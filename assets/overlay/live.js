// The live feed from the overlay server. One WebSocket on this page's own host; every message is
// a JSON object with a "type". A dropped connection is retried with a growing pause, and a
// new connection starts again from the server's "init", so nothing a page shows depends on
// having seen the messages that were missed.

const FIRST_RETRY_MS = 500;
const LONGEST_RETRY_MS = 8000;

export function socketUrl(location = window.location) {
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    return `${scheme}//${location.host}/ws`;
}

export class LiveFeed {
    // handlers: { init(msg), shot(msg), pressure(msg), ... } keyed by message type, plus an
    // optional status(state) told 'connecting', 'live' or 'offline'.
    constructor(handlers) {
        this.handlers = handlers;
        this.retries = 0;
        this.socket = null;
        this.timer = null;
        this.stopped = false;
    }

    start() {
        this.stopped = false;
        this.connect();
        return this;
    }

    stop() {
        this.stopped = true;
        clearTimeout(this.timer);
        if (this.socket) this.socket.close();
    }

    connect() {
        this.report('connecting');
        let socket;
        try {
            socket = new WebSocket(socketUrl());
        } catch (error) {
            this.scheduleRetry();
            return;
        }
        this.socket = socket;
        socket.addEventListener('message', (event) => this.dispatch(event.data));
        socket.addEventListener('close', () => {
            if (this.socket !== socket) return;
            this.socket = null;
            this.report('offline');
            this.scheduleRetry();
        });
    }

    scheduleRetry() {
        if (this.stopped) return;
        const pause = Math.min(LONGEST_RETRY_MS, FIRST_RETRY_MS * 2 ** this.retries);
        this.retries += 1;
        clearTimeout(this.timer);
        this.timer = setTimeout(() => this.connect(), pause * (0.8 + 0.4 * Math.random()));
    }

    dispatch(text) {
        let message;
        try {
            message = JSON.parse(text);
        } catch {
            return;
        }
        if (message === null || typeof message !== 'object') return;
        if (message.type === 'init') {
            this.retries = 0;
            this.report('live');
        }
        const handler = this.handlers[message.type];
        if (typeof handler !== 'function') return;
        // One bad message must not stop the feed; the page shows the next one.
        const complain = (error) => console.warn(`${message.type} message not shown:`, error);
        try {
            const result = handler(message);
            if (result && typeof result.catch === 'function') result.catch(complain);
        } catch (error) {
            complain(error);
        }
    }

    report(state) {
        if (typeof this.handlers.status === 'function') this.handlers.status(state);
    }
}
