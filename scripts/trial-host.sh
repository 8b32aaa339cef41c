#!/usr/bin/env bash
# Sets up a host sequencer for trying the editor's plug-in side on Linux,
# where no host and no plug-in analyser is installed.
#   scripts/trial-host.sh FOLDER
# In FOLDER it writes:
#   App Paths/Cantor 13.exe   the App Paths entry of "Cantor 13", a host of
#                             the editor's built-in table
#   Cantor 13/                the host's program folder: a stand-in program
#                             that does nothing, and vst3/ with one plug-in
#   data/Morlund/Cantor 13_64/Vst2xPlugins Cantor.xml
#                             the host's plug-in list, naming VST Plug-ins/
#   VST Plug-ins/             plug-ins for the stand-in analyser
# The plug-ins are no real plug-ins: each file is the script that the
# stand-in analyser (tools/analyser) follows when the editor hands it the
# file, so a scan finds the instruments "Alpha Synth", "Beta Keys" and
# "Gamma Pad" and puts "Echo Delay" on the not-a-synth list. The script
# builds the stand-in and links it beside the editor under the real
# analyser's name, then prints the lines to start the editor with: the App
# Paths folder, and FOLDER/data as the application-data folder, which then
# also holds the editor's plug-in database. Running it again over the same
# folder writes the same files.
# Options, for the tests or a build other than build/default:
#   --bin DIR        the editor's executable folder
#   --analyser FILE  a stand-in analyser already built (nothing is built)
set -euo pipefail

usage() { echo "usage: $0 [--bin DIR] [--analyser FILE] FOLDER" >&2; exit 2; }

clone="$(cd "$(dirname "$0")/.." && pwd)"
bin="$clone/build/default/bin"
analyser=""
folder=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --bin) [[ $# -ge 2 ]] || usage; bin="$2"; shift 2 ;;
    --analyser) [[ $# -ge 2 ]] || usage; analyser="$2"; shift 2 ;;
    -*) usage ;;
    *) [[ -z "$folder" ]] || usage; folder="$1"; shift ;;
  esac
done
[[ -n "$folder" ]] || usage
if [[ "$folder" == *$'\n'* ]]; then
  echo "A folder whose name holds a line break cannot go into an App Paths file." >&2
  exit 1
fi

if [[ -z "$analyser" ]]; then
  if [[ ! -f "$clone/build/default/CMakeCache.txt" ]]; then
    echo "Build the editor first: scripts/run-editor.sh" >&2
    exit 1
  fi
  (cd "$clone" && cmake --build --preset default --target standin_analyser >/dev/null)
  analyser="$clone/build/default/testbin/analyser/vif_tarv3_tarv5_x64.exe"
fi
if [[ ! -x "$analyser" ]]; then
  echo "No stand-in analyser at $analyser" >&2
  exit 1
fi
if [[ ! -d "$bin" ]]; then
  echo "No executable folder at $bin" >&2
  exit 1
fi
analyser="$(cd "$(dirname "$analyser")" && pwd)/$(basename "$analyser")"

folder="$(realpath -m -- "$folder")"

host="Cantor 13"
program="$folder/$host/$host.exe"
listed="$folder/VST Plug-ins"
vst3="$folder/$host/vst3"

# The length of a text in bytes.
bytes() { LC_ALL=C; echo "${#1}"; }

# The editor keeps the paths it reads from the host in buffers of 260 bytes,
# as the program it was written for did on Windows.
for path in "$program" "$listed/Alpha Synth.dll" "$vst3/Gamma Pad.vst3"; do
  if (( $(bytes "$path") > 259 )); then
    echo "The folder's path is too long: the editor reads paths of up to 259 bytes, and $path is longer." >&2
    exit 1
  fi
done

xml_text() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g' <<<"$1"; }

# The App Paths entry and the program it names: the editor counts a host
# as installed when that program is executable.
mkdir -p "$folder/App Paths" "$folder/$host"
printf 'Path=%s\n' "$program" >"$folder/App Paths/$host.exe"
cat >"$program" <<'EOF'
#!/bin/sh
echo "This is no host sequencer: it only lets the editor find one." >&2
exit 1
EOF
chmod +x "$program"

# The host's plug-in list: the VST2 folders the host scans, one FNPath each
# (the path with its separator, then the folder's name).
list="$folder/data/Morlund/${host}_64/Vst2xPlugins Cantor.xml"
mkdir -p "$(dirname "$list")"
cat >"$list" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Vst2xPlugins>
  <list name="Entries" type="list">
    <item>
      <string name="Group" value="Vst2xPlugManager"/>
      <member name="Values">
        <member name="PathList">
          <list name="paths" type="obj">
            <obj class="FNPath">
              <string name="Path" value="$(xml_text "$folder/")"/>
              <string name="Name" value="VST Plug-ins"/>
            </obj>
          </list>
        </member>
      </member>
    </item>
  </list>
</Vst2xPlugins>
EOF

# The result text the analyser writes for one instrument: its name, then per
# parameter "id|group|name" its id, name and one group.
result() {
  local name="$1"
  shift
  printf '1\n%s\n%d\n' "$name" "$#"
  local parameter id group text
  for parameter in "$@"; do
    IFS='|' read -r id group text <<<"$parameter"
    printf '%s\n%s\n1\n%s\n' "$id" "$text" "$group"
  done
}

# One plug-in file: the stand-in analyser takes a second over it (so the
# scan can be watched), ends with the exit code and writes the result text.
plugin() {
  local file="$1" code="$2" text="${3:-}"
  {
    echo "# A plug-in for the stand-in analyser (tools/analyser), made by scripts/trial-host.sh."
    echo "sleep 1000"
    echo "exit $code"
    if [[ -n "$text" ]]; then
      echo "result $(( $(bytes "$text") + 1 ))"
      printf '%s\n' "$text"
    fi
  } >"$file"
}

mkdir -p "$listed" "$vst3"
plugin "$listed/Alpha Synth.dll" 0 "$(result "Alpha Synth" \
  "1|Osc 1|Wave" "2|Osc 1|Tune" "3|Osc 2|Wave" "4|Osc 2|Tune" \
  "10|Filter|Cutoff" "11|Filter|Resonance" "12|Filter|Env Amount" \
  "20|Amp|Attack" "21|Amp|Decay" "22|Amp|Sustain" "23|Amp|Release" "30|Master|Volume")"
plugin "$listed/Beta Keys.dll" 0 "$(result "Beta Keys" \
  "1|Tone|Bright" "2|Tone|Bark" "3|Tremolo|Rate" "4|Tremolo|Depth" "5|Chorus|Mix" "6|Master|Volume")"
# An effect: exit code 3 says it is no instrument.
plugin "$listed/Echo Delay.dll" 3
plugin "$vst3/Gamma Pad.vst3" 0 "$(result "Gamma Pad" \
  "100|Layer A|Level" "101|Layer B|Level" "102|Filter|Cutoff" "103|Motion|Speed")"

ln -sfn "$analyser" "$bin/vif_tarv3_tarv5_x64.exe"

echo "The host \"$host\" is set up in $folder,"
echo "and the stand-in analyser is linked into $bin."
echo "Start the editor with:"
echo
printf '  export EDITOR_APP_PATHS_DIR=%q\n' "$folder/App Paths"
printf '  export XDG_DATA_HOME=%q\n' "$folder/data"
echo "  scripts/run-editor.sh"
echo
echo "It scans the host's plug-ins at once, or when \"$host\" is chosen in File > Setup."
