#!/usr/bin/env bash
# Runs the show from the top of the tree, where its music track lives.
set -euo pipefail
build_dir=${1:-build}
cd "$(dirname "$0")/.."
exec "$build_dir/driver/show"
