#!/bin/sh
# The media explorer on the phone simulator, started by scripts/run.sh kvshx
# (which sets up and builds first): run-kvshx.sh BUILD [ARGS...].
#
# Under NUV_ROOT (by default <build>/demo-root-kvshx, kept between runs):
# the phone simulator with pictures, sounds and videos
# (testing/phonesim/scenarios/media.phone) on a pty mapped as COM9, the
# cache server kvcachs and the extension kvshx registered from the build's
# libraries, the installation's values, pictures and language bundles
# (French, English), and, once, that phone
# with its objects in the media cache (as a synchronisation leaves them); then the
# shell host, the explorer, opens "Dravinsel Multimedia" under My Computer.
# The simulator ends with the program. ARGS go to the explorer
# (--open "Dravinsel Multimedia/Mon M09/Mes Images" opens that folder,
# --screenshot FILE saves a picture of the window and ends).
#
# With --detect first among ARGS the phone is not put into the cache: the
# explorer's detection finds it on COM9 and offers it in the new-phone
# dialog ("Ajouter un mobile"), as a user meets a phone plugged in for the
# first time; OK adds it to the cache under the name typed there. Such a
# run keeps its own NUV_ROOT, <build>/demo-root-kvshx-detect, made afresh
# at each start so that the dialog comes every time (a NUV_ROOT given by
# the caller is used as it is).
set -eu
# The install names its folders in full, so the build folder is taken as one.
build=$(cd "$1" && pwd)
shift
detect=""
if [ "${1:-}" = --detect ]; then
  detect=1
  shift
fi
here=$(cd "$(dirname "$0")/.." && pwd)
program="$build/bin/explorer"
for tool in "$program" "$build/bin/regtool" "$build/bin/regsvr" "$build/bin/phonesim" "$build/bin/kvshx_demo_cache" \
            "$build/lib/libkvshx.so" "$build/lib/libkvcachs.so"; do
  if [ ! -e "$tool" ]; then
    echo "run: $tool is missing: the build did not make it." >&2
    exit 1
  fi
done

if [ -n "$detect" ] && [ -z "${NUV_ROOT:-}" ]; then
  NUV_ROOT="$build/demo-root-kvshx-detect"
  rm -rf "$NUV_ROOT"
elif [ -n "$detect" ]; then
  :
else
  NUV_ROOT="${NUV_ROOT:-$build/demo-root-kvshx}"
fi
export NUV_ROOT
mkdir -p "$NUV_ROOT/run" "$NUV_ROOT/install/Multimedia/Res/Default" "$NUV_ROOT/install/Multimedia/Languages"

# The simulated phone on its pty, its input kept open through a FIFO.
. "$here/scripts/phonesim-pty.sh"
start_phone_simulator "$build/bin/phonesim" "$here/testing/phonesim/scenarios/media.phone"

# The installation as the installer leaves it, with the phone's clip
# formats (3GP, MP4, M4A) switched on for the user, as the installer does
# on a machine that has their decoders: without it no 3GP video plays.
"$build/bin/regtool" import - <<REG
[HKEY_LOCAL_MACHINE\\Software\\NUV\\Platform\\SerialPorts]
"COM9"=sz:"$pty"

[HKEY_LOCAL_MACHINE\\Software\\Velmoran]
"TolviPath"=sz:"$NUV_ROOT/install/"

[HKEY_LOCAL_MACHINE\\Software\\Velmoran\\DVMultimedia]
"AppPath"=sz:"Multimedia\\\\"
"AppResRoot"=sz:"Res\\\\"
"AppRes"=sz:"Default\\\\"
"CacheConfigFile"=sz:"CacheRoot.xml"
"LanguagesPath"=sz:"Languages\\\\"
"Version"=sz:"2.1.0.7"
"InstallLang"=dword:0x40c

[HKEY_CURRENT_USER\\Software\\Velmoran\\DVMultimedia]
"EnableDXCodecs"=dword:0x1
REG
# Detection probes only USB and Bluetooth ports unless told otherwise; the
# simulator's pty is a port of the "other" kind (0x1), added here, while
# the machine's built-in serial ports stay unprobed. In both modes: the
# phone already in the cache shows as connected only once detection has
# found it on its port.
"$build/bin/regtool" import - <<REG
[HKEY_LOCAL_MACHINE\\Software\\Velmoran]
"ProbedPortKinds"=dword:0x1000011
REG
"$build/bin/regsvr" "$build/lib/libkvcachs.so"
"$build/bin/regsvr" "$build/lib/libkvshx.so"

# The interface pictures the installer would bring, drawn at every start
# (so a kept root shows the current ones).
pictures="$NUV_ROOT/install/Multimedia/Res/Default"
"$build/bin/kvshx_demo_cache" --pictures "$pictures"

# The language bundles the installer brings (French, English), made from
# the extension's texts at every start with the extension's version, so
# that the preferences list both and a change of language takes effect.
# The installation's language is French, as the French installer leaves it.
for bundle in 1036:french 1033:english; do
  { printf 'SHXLANG 1\nversion 2.1.0.7 2.1.0.7\n'; cat "$here/kvshx/shell/res/${bundle#*:}.strings"; } \
    > "$NUV_ROOT/install/Multimedia/Languages/shx_${bundle%%:*}.Dll"
done

# The simulated phone's objects in the cache, once; with --detect an empty
# cache, which detection fills.
cache="$NUV_ROOT/user/data/Velmoran/Multimedia/"
mkdir -p "$cache"
if [ -z "$detect" ]; then
  "$build/bin/kvshx_demo_cache" --from-phone "$here/testing/phonesim/scenarios/media.phone" "$cache" "Mon M09"
fi

"$program" "$@"
