#!/bin/sh
# Sets everything up and starts the suite's main program, the phone manager,
# on the demonstration phone.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
build="${NUV_BUILD_DIR:-$here/build}"
if [ -x "$build/bin/Dravinsel" ]; then
  exec "$build/bin/Dravinsel" "$@"
fi
echo "run: the suite is built in $build; the phone manager (Dravinsel) is not part of it yet."
