#!/usr/bin/env bash
# Runs the script-call benchmark on a private X display.
# Usage: bench/bridge/run_script_call_bench.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
exec env NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$build/bin/ScriptCallBench"
