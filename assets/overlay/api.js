// Requests to the overlay server that served this page. Paths only: the page's own origin is
// the one server it talks to, and the server refuses writes from any other.

export async function getJson(path) {
    const response = await fetch(path, { cache: 'no-store' });
    let body = null;
    try {
        body = await response.json();
    } catch {
        body = null;
    }
    return { ok: response.ok, status: response.status, body };
}

export async function postJson(path, payload) {
    const response = await fetch(path, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(payload ?? {}),
    });
    let body = null;
    try {
        body = await response.json();
    } catch {
        body = null;
    }
    return { ok: response.ok, status: response.status, body };
}

// The golfer's side, for handed values; right-handed until the bag says otherwise.
export async function loadHandedness() {
    try {
        const { ok, body } = await getJson('/api/bag');
        return ok && body !== null && body.is_left_handed === true;
    } catch {
        return false;
    }
}
