#!/usr/bin/env bash
# Runs the show from the top of the tree, where the music track lives.
set -euo pipefail
build_dir=${1:-build}
cd "$(dirname "$0")/.."
if [ -x "$build_dir/driver/show" ]; then
  exec "$build_dir/driver/show"
fi
# Until the show exists: render frames headless and write a picture of one.
exec "$build_dir/tools/firstlook/firstlook" --out docs/first-look.png
