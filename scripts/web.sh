#!/usr/bin/env bash
# Builds the game for the browser and serves it on localhost:
#
#   scripts/web.sh [--port N] [--build-only]
#
# Sets up the machine (Debian packages, when missing), checks the port, builds
# the resource pack natively (build/normal) and finds which of its files
# each screen reads, builds the WebAssembly libraries once
# (scripts/web-deps.sh, cached), then the game and the site into
# build/web/site/ (platform/web/tools/make-site.mjs: the page, the game, the
# pack split by screen, pictures, icons, manifest, service worker), and serves
# it on http://127.0.0.1:8000/ (or --port N) until stopped.
# --build-only stops after the build. Page options: docs/web.md.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
port=8000
serve=1
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port="${2:-}"; shift 2 || { echo "web.sh: --port needs a number" >&2; exit 2; } ;;
    --port=*) port="${1#--port=}"; shift ;;
    --build-only) serve=0; shift ;;
    -h|--help) sed -n 2,13p "$0"; exit 0 ;;
    *) echo "web.sh: unknown option $1 (--port N, --build-only)" >&2; exit 2 ;;
  esac
done
if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "web.sh: --port needs a port number from 1 to 65535, not '$port'" >&2
  exit 2
fi

"$root/scripts/setup.sh" web
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

# The port is checked before anything is built: a taken port is said at once.
if [ "$serve" = 1 ] && ! node -e '
  const s = require("net").createServer();
  s.once("error", (e) => { console.error(e.code === "EADDRINUSE" ? "taken" : e.message); process.exit(1); });
  s.listen(Number(process.argv[1]), "127.0.0.1", () => s.close());' "$port" 2>/dev/null; then
  echo "web.sh: port $port on 127.0.0.1 is in use or cannot be opened; choose another with --port N" >&2
  exit 1
fi
jobs="${JOBS:-$(nproc)}"

echo "web: the resource pack and the screens' files (build/normal)..." >&2
log="$root/build/web-pack.log"
mkdir -p "$root/build"
if ! { cmake -S "$root" -B "$root/build/normal" -G Ninja -DTL_WERROR=ON -DTL_SANITIZE=OFF &&
       cmake --build "$root/build/normal" -j "$jobs" --target tl_pack tl_web_screen_files; } >"$log" 2>&1; then
  echo "web.sh: building the resource pack failed; the end of $log:" >&2
  tail -n 20 "$log" >&2
  exit 1
fi

prefix="$("$root/scripts/web-deps.sh" --jobs "$jobs" | tail -n 1)"

echo "web: the game for WebAssembly (build/web)..." >&2
out="$root/build/web"
# Configure again when the libraries' prefix changed (new source versions).
if [ ! -f "$out/build.ninja" ] || [ "$(cat "$out/deps-prefix.txt" 2>/dev/null)" != "$prefix" ]; then
  rm -rf "$out/CMakeCache.txt" "$out/CMakeFiles"
  mkdir -p "$out"
  PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" emcmake cmake -S "$root" -B "$out" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DTL_WERROR=ON -DTL_BUILD_TESTS=OFF -DTL_BUILD_BENCH=OFF -DTL_BUILD_JNI=OFF \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    >"$out.configure.log" 2>&1 || {
      echo "web.sh: configuring the web build failed; see $out.configure.log" >&2
      tail -n 20 "$out.configure.log" >&2
      exit 1
    }
  echo "$prefix" >"$out/deps-prefix.txt"
fi
cmake --build "$out" -j "$jobs" --target tidelune_web

site="$out/site"
# The label fonts the engine opens by their Debian paths come along in the pack.
node "$root/platform/web/tools/make-site.mjs" --out "$site" --game "$out/game" --page "$root/platform/web/site" \
  --art "$root/resources/art/web" --pack "$root/build/normal/pack" \
  --screens "$root/build/normal/platform/web/tl_web_screen_files" --jobs "$jobs" \
  --font /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf \
  --font /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf >&2
echo "web: the site is in build/web/site/" >&2

if [ "$serve" = 1 ]; then
  exec node "$root/platform/web/tools/serve.mjs" --root "$site" --port "$port"
fi
