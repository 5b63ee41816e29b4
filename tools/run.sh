#!/usr/bin/env bash
# Starts the program. With no display at hand it runs under Xvfb so that the
# window can still be seen (and screen-shot); GALVORA_BACKEND=headless runs
# it without any display.
set -eu
exe="$1"; shift
if [ -n "${DISPLAY:-}" ] || [ "${GALVORA_BACKEND:-}" = "headless" ]; then
  exec "$exe" "$@"
fi
if command -v xvfb-run >/dev/null; then
  echo "No display: Galvora runs under Xvfb, where nobody sees it; run 'make run' in a desktop session to see it (GALVORA_SNAPSHOT=shot.png saves a picture). Ctrl+C ends it." >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$exe" "$@"
fi
GALVORA_BACKEND=headless exec "$exe" "$@"
