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
# It starts empty on every run, as on a fresh clone, so no run sees what an
# earlier one left there.
if [ -z "${NUV_ROOT:-}" ]; then
  NUV_ROOT="$build/test-root"
  rm -rf "$NUV_ROOT"
fi
export NUV_ROOT
# A program started there finds the providers it binds, as an install has them.
"$here/scripts/install-providers.sh" "$build"
# Corpus files the media tests make with ffmpeg are made once per run and
# shared by the test processes (testing/CachedOracle.h); fresh every run.
if [ -z "${NUV_ORACLE_CACHE:-}" ]; then
  NUV_ORACLE_CACHE="$build/oracle-cache"
  rm -rf "$NUV_ORACLE_CACHE"
fi
export NUV_ORACLE_CACHE
export QT_QPA_PLATFORM=offscreen
# Every source compiles on its own, as in a build with no unity batches and
# no header images (an IDE's, a sanitizer's): the files changed since the
# commit last checked whole, and those that include a changed header.
# The whole tree is more than CI's time allows (scripts/README.md).
start_alone=$(date +%s)
alone_status=0
python3 "$here/scripts/check-standalone-sources" --build "$build" --changed-since auto --jobs "$jobs" || alone_status=$?
echo "standalone compile check took $(( $(date +%s) - start_alone )) s"
# Twice as many tests at once as there are processors: a good part of the
# suite's time is spent waiting (on a pty's line speed, another process, a
# window system), during which another test can run; measured on this suite,
# the tests' summed durations are about one and a half times their processor
# time. NUV_TEST_JOBS overrides it.
test_jobs=${NUV_TEST_JOBS:-$(( jobs * 2 ))}
# ctest starts the costliest tests first once it has a record of their cost;
# a fresh build has none, so it gets one from scripts/test-costs.
seed_costs() {
  record="$1/Testing/Temporary/CTestCostData.txt"
  [ -f "$record" ] && return 0
  mkdir -p "$1/Testing/Temporary"
  { grep -v '^#' "$here/scripts/test-costs" | awk 'NF == 2 { print $1, 1, $2 }'; echo ---; } >"$record"
}
seed_costs "$build"
# (errexit would end the group at a failing ctest before its status is kept)
# A test that fails runs once more (--repeat until-pass:2): a failure that
# comes back is a failure; one that does not is named at the end of the run
# as a race to mend, so it is seen without one unlucky run voiding the rest.
{ rc=0; ctest --test-dir "$build" -j "$test_jobs" --output-on-failure --timeout 300 --repeat until-pass:2 2>&1 || rc=$?; echo $rc >"$build/ctest.rc"; } | tee "$build/ctest.log"
status=$(cat "$build/ctest.rc")
echo "tests took $(( $(date +%s) - start )) s"
grep -E "tests passed|tests failed" "$build/ctest.log" | tail -1
# Every case that skipped, with its reason: a skip is for what the machine
# lacks, never for where the clone sits, and this list shows which.
python3 "$here/scripts/skipped-tests" "$build" || true

# The threads that share one phone (poll and ring threads, the device object,
# the message workers), the main frame's handling of them on screen, and the
# framework library's threads, monitor and log run once more under
# ThreadSanitizer, in a build folder of their own that
# holds only those tests.
tsan="$build-tsan"
tsan_tests='midi_filters_|ds_timeline_|at_analyzer_|at_task_|kvs_host_|device_manager_|device_threads_|kvs_session_|backthreads_|gsmdevice_|msgactions_|comthread_|monitor_|log_concurrency_|collection_threads_|filter_graph_|video_renderer_|ds_graph_helper_|real_phone_|migration_wizard_|shared_threads_|transport_pty_|tapi_threads_|detect_threads_|detect_jobs_|backgsm_|input_buffer_|media_converter_|media_convert_run_|sync_threads_|sync_event_|cache_client_|ras_dial_|wifi_threads_|ce_rapi_|view_broadcast_threads_|view_open_close_threads_|detection_threads_|synchro_dialog_|controller_threads_|player_core_|videos_pane_|zrq_mixer_|wave_file_|connect_threads_|diag_threads_|skin_window_threads_'
start=$(date +%s)
# The libraries unoptimised (the test files keep -O1, cmake/NuvTargets.cmake):
# measured on this folder, -O0 takes 28 % less processor time to build than
# the -O1 ThreadSanitizer's guide suggests for speed, and its tests about
# 13 % more to run, about a tenth of what the build saves; the
# same accesses are checked. Line tables only (-g1), which is all a report's
# stacks need. clang compiles this folder as it compiles the main one, on
# the same kinds of header images.
CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUV_SANITIZE_THREAD=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O0 -g1 -DNDEBUG" \
  -DNUV_BENCHMARKS=OFF -DNUV_UNITY_LIBRARIES=ON -DNUV_UNITY_TESTS=ON -DNUV_PRECOMPILED_HEADERS=ON "-DNUV_TEST_ONLY=$tsan_tests" >"$tsan.configure.log" 2>&1 || { cat "$tsan.configure.log"; exit 1; }
cmake --build "$tsan" -j "$jobs" --target dravinsel_access_test plat_sound_test kvfrmkl_test plat_media_test kvshx_graph_test kvshx_engine_test dravinsel_frame_test kvcomml_test kvcomml_host_test nuvgprs_device_test kvsyncl_test kvcachs_test kvcachc_test plat_ras_test nuvgprs_wifi_test deployer_test kvshx_shell_test kvshx_view_test nuvgprs_controller_test kvshx_player_test nuvdiag_test nuvgprs_frame_test >"$tsan.build.log" 2>&1 || { tail -50 "$tsan.build.log"; exit 1; }
echo "ThreadSanitizer build took $(( $(date +%s) - start )) s"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/scripts/tsan.supp"
seed_costs "$tsan"
{ rc=0; ctest --test-dir "$tsan" -j "$test_jobs" --output-on-failure --timeout 300 --repeat until-pass:2 -R '^(MidiFiltersTest|DSTimeLineTest|AtAnalyzerTest|AtTaskTest|KvsHostTest|DeviceManagerTest|DeviceThreadsTest|BackThreads|GsmDevice|MsgActions|ComThread|Monitor|LogConcurrency|CollectionThreads|SharedThreads|Names/ThreadName|FilterGraphTest|VideoRendererTest|DSGraphHelperTest|RealPhoneTest|MigrationPhoneTest|TransportPty|TapiMessageThread|DetectThreadsTest|DetectJobsTest|BackGSMInfoTest|InputBuffer|MediaConverterTest|MediaConvertRunTest|SyncThreadsTest|SyncEventStreamTest|SyncEventReaderThreadsTest|CacheClientTest|RasDialTest|WiFiThreadsTest|CeRapiTest|ViewBroadcastThreadsTest|ViewOpenCloseThreadsTest|DetectionThreadsTest|SynchroDialogTest|SynchroDialogPhoneTest|ControllerThreadsTest|PlayerCoreTest|VideosPaneTest|ZrqMixerTest|WaveFileTest|ConnectThreadsTest|DiagThreadsTest|SkinWindowThreadsTest)' 2>&1 || rc=$?; echo $rc >"$tsan/ctest.rc"; } | tee "$tsan/ctest.log"
tsan_status=$(cat "$tsan/ctest.rc")
echo "ThreadSanitizer pass took $(( $(date +%s) - start )) s"
grep -E "tests passed|tests failed" "$tsan/ctest.log" | tail -1
# Processor time of the whole run (this shell, then its children: the
# compilers and the tests), which the machine's other load hardly changes.
echo "processor time (user, system):"
times
# Tests whose first run failed (those that also failed again are listed
# under the failures below).
for log in "$build/ctest.log" "$tsan/ctest.log"; do
  if grep -q -E '\*\*\*(Failed|Timeout|Exception)' "$log"; then
    echo "tests that failed a first run ($log):"
    grep -E '\*\*\*(Failed|Timeout|Exception)' "$log" | sed -E 's/^.*Test +#[0-9]+: ([^ ]+) .*$/  \1/' | sort -u
  fi
done
# The names of failed tests once more, last, where a reader of only the
# end of the output sees them.
if [ "$status" -ne 0 ]; then
  echo "failed in the main pass:"
  sed -n '/The following tests FAILED/,$p' "$build/ctest.log"
fi
if [ "$tsan_status" -ne 0 ]; then
  echo "failed under ThreadSanitizer:"
  sed -n '/The following tests FAILED/,$p' "$tsan/ctest.log"
fi
if [ "$alone_status" -ne 0 ]; then
  echo "sources that do not compile on their own: see 'does not compile on its own' above"
fi
[ "$status" -eq 0 ] && status=$tsan_status
[ "$status" -eq 0 ] && status=$alone_status
exit $status
