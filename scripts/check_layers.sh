#!/usr/bin/env bash
# The layers by their includes. The DOS programs and the program-side libraries
# see only the real-mode interface, the DOS runtime and the program-side
# libraries, through every header they reach, not only the ones they name.
# Inside platform/ each room has a layer, and no room includes one of a higher
# layer; nothing in platform/ reaches up into a program; only pcsim reaches
# pcsim, and only pcsim and the host backends reach the host.
#
#   check_layers.sh              self-test, then the tree this script lives in
#   check_layers.sh --self-test  only the self-test
#   check_layers.sh --tree DIR   only DIR, without the self-test
set -euo pipefail

# The DOS programs' folders, and the program-side libraries' room.
PROGRAM_DIRS=(setup escdfix cddriver install discdeck cdlib cdtools kitdata platform/doslib)

# What a program may see from the platform, directly or through other headers.
PROGRAM_MAY_REACH=(
  platform/realmode/  # the real-mode interface: far addresses, registers, records, PC facts
  platform/dosrt/     # the DOS runtime
  platform/doslib/    # the program-side libraries
)

# The rooms of platform/ bottom up: a room includes only rooms of its layer or below.
PLATFORM_LAYERS=(
  "realmode"                      # the real-mode interface the machine and the programs speak
  "core"                          # memory, clock, ports, native entries, the interrupt controllers
  "chipset audio vga cdrom"       # the board's chips, the mixer, the adapter, disc images
  "bios"                          # the BIOS services over them
  "ide sound pnp testdev"         # the drives and cards, which hook into the BIOS
  "dos"                           # the DOS kernel
  "dosrt"                         # the DOS runtime over the kernel
  "dossys mscdex doslib"          # on the runtime: DOS's own parts, the CD-ROM
                                  # extensions, the program-side libraries
  "host pcsim"                    # the runner and its host backends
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

# Sets `layer` to the layer of the platform room PATH is in, or to nothing.
layer_of() {
    local room=${1#platform/} i
    room=${room%%/*}
    layer=
    for i in "${!PLATFORM_LAYERS[@]}"; do
        [[ " ${PLATFORM_LAYERS[$i]} " == *" $room "* ]] && { layer=$i; return 0; }
    done
    return 0
}

# Sets `why` to the reason FILE may not include HEADER, or to nothing when it may.
violation() {
    local file=$1 header=$2 top=${2%%/*} known prog layer from
    why=
    for known in "${KNOWN[@]}"; do
        [[ $known == "$file $header" ]] && { used+=("$known"); return 0; }
    done
    if [[ $header == *..* ]]; then why="climbs out of its folder"; return 0; fi
    if program_file "$file"; then
        [[ $header == */* && -d $root/$top ]] || return 0  # the file's own folder, or a system header
        in_list "$header" "${PROGRAM_MAY_REACH[@]}" "${PROGRAM_TOPS[@]/%//}" && return 0
        why="a program sees only the real-mode interface, the runtime and the program-side libraries"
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
        elif [[ $header == platform/*/* ]]; then
            layer_of "$file"; from=$layer
            layer_of "$header"
            if [[ -z $from ]]; then why="$(room_of "$file") is in no layer of platform/"
            elif [[ -z $layer ]]; then why="$(room_of "$header") is in no layer of platform/"
            elif ((layer > from)); then why="$(room_of "$file") is below $(room_of "$header")"
            fi
        fi
    fi
    return 0
}

room_of() { local rest=${1#platform/}; echo "platform/${rest%%/*}/"; }

# The file an include names, when it is the tree's: beside FILE, or from the
# root (a missing file under one of the tree's folders counts as the tree's).
resolve() {
    local file=$1 header=$2
    resolved=
    if [[ -f $root/${file%/*}/$header ]]; then resolved=${file%/*}/$header
    elif [[ $header == */* && -d $root/${header%%/*} ]]; then resolved=$header
    fi
}

# Sets `outside` to the first file a program reaches from FILE that it may not
# see, or to nothing. Memoised in `reaches`; `visiting` stops include cycles.
first_outside() {
    local file=$1 next found=
    if [[ -v "reaches[$file]" ]]; then outside=${reaches[$file]}; return 0; fi
    if ! program_file "$file" && ! in_list "$file" "${PROGRAM_MAY_REACH[@]}"; then
        outside=$file
        reaches[$file]=$file
        return 0
    fi
    visiting[$file]=1
    for next in ${includes[$file]:-}; do
        [[ -v "visiting[$next]" ]] && continue
        first_outside "$next"
        if [[ -n $outside ]]; then found=$outside; break; fi
    done
    unset "visiting[$file]"
    reaches[$file]=$found
    outside=$found
}

# Checks the tree at $root; prints each wrong include as FILE:LINE: HEADER: why.
check_tree() {
    root=$1
    local bad=0 dirs=() dir hit file line header why pattern n=0 resolved outside
    local -a hits=()
    local -A includes=() reaches=() visiting=()
    pattern='^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"]'
    used=()
    for dir in platform "${PROGRAM_TOPS[@]}"; do [[ -d $root/$dir ]] && dirs+=("$dir"); done
    [[ ${#dirs[@]} -gt 0 ]] || { echo "check_layers: nothing to check in $root" >&2; return 2; }
    mapfile -t hits < <(cd "$root" && grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]+[>"]' \
                            --include='*.h' --include='*.hpp' --include='*.c' --include='*.cpp' --include='*.inc' \
                            "${dirs[@]}" | sort)
    for hit in "${hits[@]}"; do
        [[ $hit =~ $pattern ]] || continue
        file=${BASH_REMATCH[1]} header=${BASH_REMATCH[3]}
        resolve "$file" "$header"
        [[ -n $resolved ]] && includes[$file]+=" $resolved"
    done
    for hit in "${hits[@]}"; do
        [[ $hit =~ $pattern ]] || continue
        file=${BASH_REMATCH[1]} line=${BASH_REMATCH[2]} header=${BASH_REMATCH[3]}
        n=$((n + 1))
        violation "$file" "$header"
        if [[ -z $why ]] && program_file "$file"; then
            resolve "$file" "$header"
            if [[ -n $resolved ]]; then
                first_outside "$resolved"
                [[ -n $outside && $outside != "$resolved" ]] &&
                    why="through it a program reaches $outside"
            fi
        fi
        if [[ -n $why ]]; then
            echo "$file:$line: $header: $why"
            bad=1
        fi
    done
    checked=$n
    return $bad
}

# Each case: files with the include each holds (FILE HEADER, repeated), then
# whether the check must pass. The first file is the one under test.
SELF_TEST_CASES=(
  "setup/ok.cpp            platform/dosrt/dos.h          pass"
  "setup/ok.cpp            platform/doslib/gui/kit.h     pass"
  "discdeck/ok.cpp         cdlib/cdrom.h                 pass"
  "cddriver/ok.cpp         platform/realmode/device_request.h pass"
  "escdfix/ok.cpp          platform/realmode/record_field.h   pass"
  "setup/ok.cpp            platform/dosrt/pic.h  platform/dosrt/pic.h platform/realmode/pic_ports.h  pass"
  "setup/ok.cpp            platform/dosrt/a.h  platform/dosrt/a.h platform/dosrt/b.h  platform/dosrt/b.h platform/dosrt/a.h  pass"
  "platform/sound/ok.cpp   platform/core/machine.h       pass"
  "platform/dossys/ok.cpp  platform/dosrt/dos.h          pass"
  "platform/dosrt/ok.cpp   platform/dos/kernel.h         pass"
  "platform/bios/ok.cpp    platform/chipset/pit.h        pass"
  "platform/pcsim/ok.cpp   platform/host/sdl_display.h   pass"
  "setup/bad.cpp           platform/host/sdl_display.h   fail"
  "setup/bad.cpp           platform/core/memory.h        fail"
  "cdlib/bad.cpp           <platform/ide/ide.h>          fail"
  "install/bad.cpp         ../platform/pcsim/runner.h    fail"
  "cdtools/bad.cpp         platform/pcsim/machine_ini.h  fail"
  "escdfix/bad.cpp         platform/dos/kernel.h         fail"
  "platform/doslib/bad.cpp platform/vga/vga.h            fail"
  "setup/bad.cpp           platform/dosrt/dos.h  platform/dosrt/dos.h platform/core/memory.h  fail"
  "cdlib/bad.cpp           cdlib/cdrom.h  cdlib/cdrom.h platform/dosrt/runtime.h  platform/dosrt/runtime.h platform/dos/kernel.h  fail"
  "platform/mscdex/bad.cpp cddriver/records.h            fail"
  "platform/pnp/bad.cpp    platform/pcsim/machine_ini.h  fail"
  "platform/sound/bad.cpp  platform/host/screenshot.h    fail"
  "platform/bios/bad.cpp   tests/support/machine_fixture.h fail"
  "platform/core/bad.cpp   platform/chipset/dma.h        fail"
  "platform/realmode/bad.h platform/core/memory.h        fail"
  "platform/ide/bad.cpp    platform/dos/kernel.h         fail"
  "platform/dos/bad.cpp    platform/dosrt/dos.h          fail"
  "platform/dosrt/bad.h    platform/doslib/gui/kit.h     fail"
  "platform/newroom/bad.cpp platform/core/machine.h      fail"
)

self_test() {
    local scratch failed=0 case file header expect got include words i
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' RETURN
    for case in "${SELF_TEST_CASES[@]}"; do
        read -ra words <<<"$case"
        expect=${words[-1]}
        rm -rf "${scratch:?}"/*
        mkdir -p "$scratch/platform/dosrt" "$scratch/cdlib"
        for ((i = 0; i + 1 < ${#words[@]}; i += 2)); do
            file=${words[i]} header=${words[i + 1]}
            mkdir -p "$scratch/$(dirname "$file")"
            if [[ $header == \<* ]]; then include="#include $header"; else include="#include \"$header\""; fi
            printf '%s\n' "$include" >>"$scratch/$file"
        done
        if check_tree "$scratch" >/dev/null; then got=pass; else got=fail; fi
        if [[ $got != "$expect" ]]; then
            echo "check_layers self-test: ${words[0]} including ${words[1]} should $expect, did $got" >&2
            failed=1
        fi
    done
    return $failed
}

here=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
    --self-test) self_test && echo "check_layers: self-test passed (${#SELF_TEST_CASES[@]} cases)" ;;
    --tree) check_tree "${2:?a folder}" ;;
    "") self_test
        if check_tree "$here"; then
            echo "check_layers: layers kept ($checked includes; programs' include closures;" \
                 "${#PLATFORM_LAYERS[@]} layers in platform/)"
        else echo "check_layers: wrong includes above" >&2; exit 1; fi
        for known in "${KNOWN[@]}"; do
            in_list "$known" "${used[@]}" || echo "check_layers: \"$known\" is kept now; drop it from KNOWN"
        done ;;
    *) echo "usage: check_layers.sh [--self-test | --tree DIR]" >&2; exit 2 ;;
esac
