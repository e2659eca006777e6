#!/usr/bin/env bash
# Requests per second of the overlay server next to nginx serving the same bytes with the same
# Content-Type, on loopback: wrk with 2 threads and 50 keep-alive connections per route. The
# overlay's history is 10,000 shots, so /api/bag and /api/index read a 38 MB file's view.
#   wrk_vs_nginx.sh BENCH_OVERLAY_SERVE [SECONDS]
set -euo pipefail
serve=$1
seconds=${2:-5}
source_root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in wrk nginx curl; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps installs it)"; exit 1; }
done

work=$(mktemp -d)
serve_pid=""
nginx_pid=""
cleanup() {
    [ -n "$serve_pid" ] && kill "$serve_pid" 2>/dev/null
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/serve-out"
"$serve" "$work/overlay" 10000 "$source_root/assets" >"$work/serve-out" 2>"$work/serve-err" &
serve_pid=$!
read -r _ overlay_port <"$work/serve-out" || { cat "$work/serve-err"; exit 1; }

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
nginx_port=$(free_port)

routes=(/overlay /assets/bench/asset-100k.js /api/layout /api/shot /api/bag /api/index)
mkdir -p "$work/nginx/root" "$work/nginx/logs"
# nginx's workers drop to an unprivileged user, who must be able to read what they serve.
chmod 755 "$work" "$work/nginx" "$work/nginx/root"
locations=""
for i in "${!routes[@]}"; do
    route=${routes[$i]}
    type=$(curl -s -o "$work/nginx/root/$i" -w '%{content_type}' "http://127.0.0.1:$overlay_port$route")
    chmod 644 "$work/nginx/root/$i"
    locations+="        location = $route { default_type \"$type\"; alias $work/nginx/root/$i; }
"
done
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 2;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    types {}
    keepalive_requests 1000000;
    client_body_temp_path $work/nginx/tmp;
    proxy_temp_path $work/nginx/tmp;
    fastcgi_temp_path $work/nginx/tmp;
    uwsgi_temp_path $work/nginx/tmp;
    scgi_temp_path $work/nginx/tmp;
    server {
        listen 127.0.0.1:$nginx_port;
$locations    }
}
CONF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
nginx_pid=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$nginx_port/api/shot" && break; sleep 0.1; done

# Both must answer the same bytes with the same type, or the comparison means nothing.
for i in "${!routes[@]}"; do
    route=${routes[$i]}
    theirs=$(curl -s -o "$work/check" -w '%{http_code} %{content_type}' "http://127.0.0.1:$nginx_port$route")
    ours=$(curl -s -o "$work/check-ours" -w '%{http_code} %{content_type}' "http://127.0.0.1:$overlay_port$route")
    if [ "$theirs" != "$ours" ] || ! cmp -s "$work/check" "$work/check-ours"; then
        echo "nginx does not answer $route as the overlay does: '$theirs' against '$ours'"
        exit 1
    fi
done

rps() { wrk -t2 -c50 -d"${seconds}s" "$1" | awk '/Requests\/sec/ { print $2 }'; }
printf '%-30s %10s %14s %12s %8s\n' route bytes "overlay req/s" "nginx req/s" ratio
for i in "${!routes[@]}"; do
    route=${routes[$i]}
    ours=$(rps "http://127.0.0.1:$overlay_port$route")
    theirs=$(rps "http://127.0.0.1:$nginx_port$route")
    printf '%-30s %10d %14.0f %12.0f %8.2f\n' "$route" "$(stat -c %s "$work/nginx/root/$i")" "$ours" "$theirs" \
        "$(python3 -c "print($ours / $theirs)")"
done
