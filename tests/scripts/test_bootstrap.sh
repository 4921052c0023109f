#!/usr/bin/env bash
# scripts/bootstrap.sh against a stand-in apt: nothing said when nothing is
# missing; one line for what it installs, apt's output only in the log; the
# log shown when the install fails.
set -euo pipefail
bootstrap=$(cd "$(dirname "$0")/../.." && pwd)/scripts/bootstrap.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# dpkg-query: every package installed but those in MISSING.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
for name in $MISSING; do [[ ${!#} == "$name" ]] && exit 1; done
printf 'install ok installed'
STUB
# apt-get: 450 lines for each call, its words in CALLS; `install` fails with FAIL set.
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "$DEBIAN_FRONTEND $*" >>"$CALLS"
for ((i = 0; i < 450; ++i)); do echo "Get:$i some mirror"; done
[[ " $* " == *" install "* && -n ${FAIL:-} ]] && { echo "E: Unable to locate package $FAIL" >&2; exit 100; }
exit 0
STUB
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# run MISSING FAIL: the bootstrap's status, its standard output and error in
# $work/said, apt's calls in $work/calls, its log at $work/logs/bootstrap.log.
run() {
  rm -rf "$work/logs" "$work/calls"
  set +e
  PATH="$work/bin:$PATH" MISSING=$1 FAIL=$2 CALLS="$work/calls" \
    bash "$bootstrap" "$work/logs/bootstrap.log" >"$work/said" 2>&1
  status=$?
  set -e
}

run "" ""
[[ $status -eq 0 && ! -s $work/said && ! -e $work/calls && ! -e $work/logs ]] ||
  fail "nothing missing: status $status, said '$(cat "$work/said")', apt or a log used"

run "cmake libpng-dev" ""
[[ $status -eq 0 ]] || fail "install: status $status"
[[ $(cat "$work/said") == "bootstrap.sh: installing cmake libpng-dev (apt's output in $work/logs/bootstrap.log)" ]] ||
  fail "install: said '$(head -c 300 "$work/said")'"
[[ $(grep -c '^Get:' "$work/logs/bootstrap.log") -eq 900 ]] || fail "install: apt's output is not all in the log"
[[ $(cat "$work/calls") == $'noninteractive -q update\nnoninteractive -q install -y --no-install-recommends cmake libpng-dev' ]] ||
  fail "install: apt called as '$(cat "$work/calls")'"

run "cmake" "cmake"
[[ $status -ne 0 ]] || fail "failed install: status 0"
grep -q "^E: Unable to locate package cmake$" "$work/said" || fail "failed install: apt's error not shown"
[[ $(grep -c '^Get:' "$work/said") -eq 900 ]] || fail "failed install: the log not shown whole"
[[ $(tail -n 1 "$work/said") == "bootstrap.sh: the install failed; its whole log is $work/logs/bootstrap.log." ]] ||
  fail "failed install: last line '$(tail -n 1 "$work/said")'"

((failures == 0)) && echo "bootstrap.sh: quiet install, log and failure as they should be"
exit $((failures != 0))
