#!/bin/sh
# Sets everything up (packages, build) and runs the whole test suite.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
build="${NUV_BUILD_DIR:-$here/build}"
jobs=$(nproc 2>/dev/null || echo 2)
start=$(date +%s)
# Tests never touch the user's own data: each test fixture makes its own root,
# and this one catches anything that forgets to.
export NUV_ROOT="${NUV_ROOT:-$build/test-root}"
export QT_QPA_PLATFORM=offscreen
# (errexit would end the group at a failing ctest before its status is kept)
{ rc=0; ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300 2>&1 || rc=$?; echo $rc >"$build/ctest.rc"; } | tee "$build/ctest.log"
status=$(cat "$build/ctest.rc")
echo "tests took $(( $(date +%s) - start )) s"
grep -E "tests passed|tests failed" "$build/ctest.log" | tail -1
exit $status
