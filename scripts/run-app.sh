#!/usr/bin/env bash
# Installs what Sonvira needs, builds it and launches the application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh sonvira_core_Standalone
exec ./build/sonvira_core_artefacts/RelWithDebInfo/Standalone/Sonvira "$@"
