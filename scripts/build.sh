# Sourced by the scripts: kit_build DIR [CMAKE OPTIONS...] installs what is
# missing (apt's output in DIR/bootstrap.log), configures and builds into DIR
# with its progress in DIR/build.log, and shows the failing part of that log
# when the build fails.
kit_build() {
  local dir=$1
  shift
  bash scripts/bootstrap.sh "$dir/bootstrap.log"
  mkdir -p "$dir"
  local log="$dir/build.log"
  if ! { cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIT_WERROR=ON "$@" &&
         cmake --build "$dir" -j"$(nproc)"; } >"$log" 2>&1; then
    if grep -q '^FAILED:' "$log"; then sed -n '/^FAILED:/,$p' "$log" >&2; else cat "$log" >&2; fi
    echo "The build failed; its whole log is $log." >&2
    return 1
  fi
}
