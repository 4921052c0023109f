#!/usr/bin/env bash
# The layers by their includes. The DOS programs and the program-side libraries
# see only the DOS runtime, the program-side libraries and the records every
# party speaks; nothing in platform/ reaches up into a program; only pcsim
# reaches pcsim, and only pcsim and the host backends reach the host.
#
#   check_layers.sh              self-test, then the tree this script lives in
#   check_layers.sh --self-test  only the self-test
#   check_layers.sh --tree DIR   only DIR, without the self-test
set -euo pipefail

# The DOS programs' folders, and the program-side libraries' room.
PROGRAM_DIRS=(setup escdfix cddriver install discdeck cdlib cdtools kitdata platform/doslib)

# What a program folder may include from the platform (a folder ends in /).
PROGRAM_MAY_INCLUDE=(
  platform/dosrt/                  # the DOS runtime
  platform/doslib/                 # the program-side libraries
  platform/dos/device_request.h    # DOS's device interface: drivers, DOS and programs
  platform/dos/cdrom_requests.h    # the CD-ROM requests: the driver, the redirector and programs
  platform/dos/record_field.h      # a record's field table and its reader over a byte buffer
)

# Includes that break a rule, each pinned on its way out: FILE HEADER. None today.
KNOWN=()

# Every folder a program lives in, for the rule that the platform stays below them.
PROGRAM_TOPS=(setup escdfix cddriver install discdeck cdlib cdtools kitdata)

in_list() {  # in_list WORD ITEMS...: WORD equals an item, or starts with an item ending in /
    local word=$1 item
    shift
    for item in "$@"; do
        if [[ $item == */ ]]; then [[ $word == "$item"* ]] && return 0
        else [[ $word == "$item" ]] && return 0; fi
    done
    return 1
}

program_file() {
    local dir
    for dir in "${PROGRAM_DIRS[@]}"; do [[ $1 == "$dir"/* ]] && return 0; done
    return 1
}

# Sets `why` to the reason FILE may not include HEADER, or to nothing when it may.
violation() {
    local file=$1 header=$2 top=${2%%/*} known prog
    why=
    for known in "${KNOWN[@]}"; do
        [[ $known == "$file $header" ]] && { used+=("$known"); return 0; }
    done
    if [[ $header == *..* ]]; then why="climbs out of its folder"; return 0; fi
    if program_file "$file"; then
        [[ $header == */* && -d $root/$top ]] || return 0  # the file's own folder, or a system header
        in_list "$header" "${PROGRAM_MAY_INCLUDE[@]}" "${PROGRAM_TOPS[@]/%//}" && return 0
        why="a program sees only the runtime, the program-side libraries and the shared records"
        return 0
    fi
    if [[ $file == platform/* ]]; then
        for prog in "${PROGRAM_TOPS[@]}" tests bench; do
            [[ $top == "$prog" ]] && { why="the platform reaches up into $prog/"; return 0; }
        done
        if [[ $header == platform/pcsim/* && $file != platform/pcsim/* ]]; then
            why="only pcsim includes pcsim"
        elif [[ $header == platform/host/* && $file != platform/pcsim/* && $file != platform/host/* ]]; then
            why="only pcsim and the host backends include the host"
        fi
    fi
    return 0
}

# Checks the tree at $root; prints each wrong include as FILE:LINE: HEADER: why.
check_tree() {
    root=$1
    local bad=0 dirs=() dir hit file line header why pattern
    pattern='^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"]'
    used=()
    for dir in platform "${PROGRAM_TOPS[@]}"; do [[ -d $root/$dir ]] && dirs+=("$dir"); done
    [[ ${#dirs[@]} -gt 0 ]] || { echo "check_layers: nothing to check in $root" >&2; return 2; }
    while IFS= read -r hit; do
        [[ $hit =~ $pattern ]] || continue
        file=${BASH_REMATCH[1]} line=${BASH_REMATCH[2]} header=${BASH_REMATCH[3]}
        violation "$file" "$header"
        if [[ -n $why ]]; then
            echo "$file:$line: $header: $why"
            bad=1
        fi
    done < <(cd "$root" && grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]+[>"]' \
                 --include='*.h' --include='*.hpp' --include='*.c' --include='*.cpp' --include='*.inc' \
                 "${dirs[@]}" | sort)
    return $bad
}

# Each case: a file, the include it holds, and whether the check must pass.
SELF_TEST_CASES=(
  "setup/ok.cpp            platform/dosrt/dos.h          pass"
  "setup/ok.cpp            platform/doslib/gui/kit.h     pass"
  "discdeck/ok.cpp         cdlib/cdrom.h                 pass"
  "cddriver/ok.cpp         platform/dos/device_request.h pass"
  "cdlib/ok.cpp            platform/dos/cdrom_requests.h pass"
  "escdfix/ok.cpp          platform/dos/record_field.h   pass"
  "platform/sound/ok.cpp   platform/core/machine.h       pass"
  "platform/pcsim/ok.cpp   platform/host/sdl_display.h   pass"
  "setup/bad.cpp           platform/host/sdl_display.h   fail"
  "setup/bad.cpp           platform/core/memory.h        fail"
  "cdlib/bad.cpp           <platform/ide/ide.h>          fail"
  "install/bad.cpp         ../platform/pcsim/runner.h    fail"
  "cdtools/bad.cpp         platform/pcsim/machine_ini.h  fail"
  "escdfix/bad.cpp         platform/dos/kernel.h         fail"
  "platform/doslib/bad.cpp platform/vga/vga.h            fail"
  "platform/mscdex/bad.cpp cddriver/records.h            fail"
  "platform/pnp/bad.cpp    platform/pcsim/machine_ini.h  fail"
  "platform/sound/bad.cpp  platform/host/screenshot.h    fail"
  "platform/bios/bad.cpp   tests/support/machine_fixture.h fail"
)

self_test() {
    local scratch failed=0 case file header expect got include
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' RETURN
    for case in "${SELF_TEST_CASES[@]}"; do
        read -r file header expect <<<"$case"
        rm -rf "${scratch:?}"/*
        mkdir -p "$scratch/$(dirname "$file")" "$scratch/platform/dosrt" "$scratch/cdlib"
        if [[ $header == \<* ]]; then include="#include $header"; else include="#include \"$header\""; fi
        printf '%s\n' "$include" >"$scratch/$file"
        if check_tree "$scratch" >/dev/null; then got=pass; else got=fail; fi
        if [[ $got != "$expect" ]]; then
            echo "check_layers self-test: $file including $header should $expect, did $got" >&2
            failed=1
        fi
    done
    return $failed
}

here=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
    --self-test) self_test && echo "check_layers: self-test passed" ;;
    --tree) check_tree "${2:?a folder}" ;;
    "") self_test
        if check_tree "$here"; then echo "check_layers: layers kept"
        else echo "check_layers: wrong includes above" >&2; exit 1; fi
        for known in "${KNOWN[@]}"; do
            in_list "$known" "${used[@]}" || echo "check_layers: \"$known\" is kept now; drop it from KNOWN"
        done ;;
    *) echo "usage: check_layers.sh [--self-test | --tree DIR]" >&2; exit 2 ;;
esac
