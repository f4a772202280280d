#!/bin/sh
# Puts every provider library the build made (<build>/providers/*.so: the
# dial-up, zip, Remote API, wireless kit, device installer and Internet
# options libraries) where the suite's programs bind them under a data root:
# "$NUV_ROOT/install/providers". Without it a program run with NUV_ROOT set
# finds none of them (the diagnostic wizard cannot zip, the deployer sees no
# Pocket PC). The folders are made 0755: a provider is loaded only from a
# folder nobody else may write.
#
#   scripts/install-providers.sh <build>     (NUV_ROOT set)
set -eu
build=$1
: "${NUV_ROOT:?install-providers: NUV_ROOT is not set}"
[ -d "$build/providers" ] || exit 0
mkdir -p "$NUV_ROOT/install/providers"
chmod 755 "$NUV_ROOT" "$NUV_ROOT/install" "$NUV_ROOT/install/providers"
for provider in "$build/providers"/*.so; do
  [ -f "$provider" ] || continue
  cp "$provider" "$NUV_ROOT/install/providers/"
done
