# Sourced by the set-up and test commands: times their phases. Each phase's
# wall time is printed when it ends and added to the file named by
# JUVO_PHASE_FILE (.ci/run names one for the whole run), which the test
# command's report prints at the end.
: "${JUVO_PHASE_FILE:=$(mktemp /tmp/juvo-phases.XXXXXX)}"
export JUVO_PHASE_FILE
phase_start() {
  phase_name=$1
  phase_began=$(date +%s)
  echo "== phase $phase_name: started $(date -u +%H:%M:%S)"
}
phase_end() {
  local took=$(( $(date +%s) - phase_began ))
  printf '%-14s %5d s\n' "$phase_name" "$took" >>"$JUVO_PHASE_FILE"
  echo "== phase $phase_name: $took s"
}
