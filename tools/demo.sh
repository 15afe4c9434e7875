#!/usr/bin/env bash
# Starts the stand-in service with fresh demo data and shows one real call against it.
set -euo pipefail
build_dir="$1"; shift || true
echo "The demo is not ready yet." >&2
exit 1
