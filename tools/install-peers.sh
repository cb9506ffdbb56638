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
  # An independent SVG renderer and the icon sets whose files are the SVG corpus.
  @resvg/resvg-js@2.6.2
  @mdi/svg@7.4.47
  bootstrap-icons@1.13.2
  feather-icons@4.29.2
  lucide-static@1.62.0
  @tabler/icons@3.51.0
  heroicons@2.2.0
  @fortawesome/fontawesome-free@7.3.1
  @primer/octicons@19.42.0
  simple-icons@16.37.0
  remixicon@4.9.1
  ionicons@8.1.0
  # An independent plant host: an MQTT client and the field's Sparkplug B payload library.
  mqtt@5.17.0
  sparkplug-payload@1.0.3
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
