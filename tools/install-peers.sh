#!/usr/bin/env bash
# Installs the npm test peers into tools/peers/node_modules (git-ignored); only what is missing.
set -euo pipefail
cd "$(dirname "$0")/peers"
[ -f package.json ] || echo '{"name":"rididod-test-peers","private":true}' > package.json
install() {  # install PACKAGE VERSION
  grep -Eq "\"$1\" *: *\"$2\"" package.json && grep -Eq "\"version\" *: *\"$2\"" "node_modules/$1/package.json" 2>/dev/null && return
  # Saved into the generated package.json, so that installing the next package keeps this one.
  npm install --no-audit --no-fund --save-exact "$1@$2"
}
install node-opcua 2.182.2
