#!/usr/bin/env bash
# Installs the npm test peers into tools/peers/node_modules (git ignores it); only when one is missing.
set -euo pipefail
cd "$(dirname "$0")/peers"
packages=(
  node-snap7@1.0.9
  omron-fins@0.5.0
  mcprotocol@0.1.2
  node-opcua@2.182.2
  earcut@3.2.4
)
missing=()
for p in "${packages[@]}"; do
  [ -f "node_modules/${p%@*}/package.json" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # All at once: a separate --no-save install would remove the packages installed before it.
  # --prefix: without a package.json here npm would look for a project in the folders above.
  npm install --prefix "$PWD" --no-save --no-audit --no-fund --no-package-lock "${packages[@]}"
fi
