# Sourced by the build scripts. `timed NAME COMMAND...` runs the command and, when RAVLO_PHASE_LOG
# names a file, adds a line "NAME WALL CPU" to it: wall seconds and the CPU seconds of the command
# and its children (user and system). CPU seconds divided by a machine's cores estimate the wall
# time there, whatever else shared this machine.
timed() {
  local name="$1" figures status=0
  shift
  local TIMEFORMAT='%R %U %S'
  { figures=$( { time "$@" 1>&3 2>&4; } 2>&1 ) || status=$?; } 3>&1 4>&2
  if [ -n "${RAVLO_PHASE_LOG:-}" ]; then
    read -r wall user system <<< "$figures"
    awk -v n="$name" -v w="$wall" -v u="$user" -v s="$system" 'BEGIN { printf "%s %d %d\n", n, w + 0.5, u + s + 0.5 }' \
      >> "$RAVLO_PHASE_LOG"
  fi
  return "$status"
}
