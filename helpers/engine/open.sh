#!/bin/sh
# open: opens files, folders and addresses with the desktop's handler, or an application by name.
#   open <file|folder|URL>...
#   open -a <Application> [file|URL]...
# Targets are passed on as single arguments; nothing here goes through a shell a second time.
set -u

usage() {
    echo "uso: open <arquivo|pasta|URL>... | open -a <Aplicativo> [arquivo|URL]..." >&2
    exit 2
}

have() { command -v "$1" >/dev/null 2>&1; }

# Prints the path of the .desktop entry whose id, Name or Exec program matches $1 (case-insensitive).
# Only application entries with an Exec line count: anything else has no program to start.
find_desktop_entry() {
    [ -n "$1" ] || return 1
    want=$(printf '%s' "$1" | tr '[:upper:]' '[:lower:]')
    dirs="${XDG_DATA_HOME:-$HOME/.local/share}:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
    old_ifs=$IFS
    IFS=:
    for d in $dirs; do
        IFS=$old_ifs
        [ -d "$d/applications" ] || continue
        for f in "$d"/applications/*.desktop; do
            [ -f "$f" ] || continue
            grep -q '^Type=Application[[:space:]]*$' "$f" || continue
            grep -q '^Exec=' "$f" || continue
            id=$(basename "$f" .desktop | tr '[:upper:]' '[:lower:]')
            name=$(sed -n 's/^Name=//p' "$f" | head -n 1 | tr '[:upper:]' '[:lower:]')
            prog=$(sed -n 's/^Exec=//p' "$f" | head -n 1 | awk '{print $1}' | xargs -r basename 2>/dev/null |
                tr '[:upper:]' '[:lower:]')
            if [ "$id" = "$want" ] || [ "$name" = "$want" ] || [ "$prog" = "$want" ] ||
                [ "${id##*.}" = "$want" ]; then
                printf '%s\n' "$f"
                return 0
            fi
        done
    done
    IFS=$old_ifs
    return 1
}

# Starts a program in the background. A program that fails within two seconds has its status and
# messages passed on; one still running then (a handler that stays in front) counts as started.
run_detached() {
    errors=$(mktemp "${TMPDIR:-/tmp}/open.XXXXXX") || return 1
    # In a session of its own: what the user opened outlives the command and the engine.
    if have setsid; then
        setsid "$@" >/dev/null 2>"$errors" &
    else
        "$@" >/dev/null 2>"$errors" &
    fi
    pid=$!
    tries=0
    while [ $tries -lt 20 ]; do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            status=$?
            [ $status -eq 0 ] || cat "$errors" >&2
            rm -f "$errors"
            return $status
        fi
        sleep 0.1
        tries=$((tries + 1))
    done
    rm -f "$errors"
    return 0
}

open_target() {
    if have xdg-open; then
        run_detached xdg-open "$1"
        return
    fi
    if have gio; then
        run_detached gio open "$1"
        return
    fi
    echo "open: nenhum programa para abrir arquivos (instale xdg-utils)" >&2
    return 1
}

launch_app() {
    app=$1
    shift
    entry=$(find_desktop_entry "$app") || entry=""
    if [ -n "$entry" ]; then
        id=$(basename "$entry" .desktop)
        if have gtk-launch; then
            run_detached gtk-launch "$id" "$@"
            return
        fi
        # Without gtk-launch: run the entry's Exec line split into words, field codes dropped,
        # the targets appended as arguments of their own.
        exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -n 1 | sed 's/%[fFuUdDnNickvm]//g; s/%%/%/g')
        # A line of field codes alone would make the first target the program.
        if [ -z "$(printf '%s' "$exec_line" | tr -d ' \t')" ]; then
            echo "open: $id não tem programa para iniciar" >&2
            return 1
        fi
        set -f
        # shellcheck disable=SC2086
        set -- $exec_line "$@"
        set +f
        run_detached "$@"
        return
    fi
    if have "$app"; then
        run_detached "$app" "$@"
        return
    fi
    echo "open: aplicativo não encontrado: $app" >&2
    return 1
}

[ $# -ge 1 ] || usage
case "$1" in
    -a)
        [ $# -ge 2 ] || usage
        shift
        launch_app "$@"
        exit $?
        ;;
    -h | --help) usage ;;
    --) shift ;;
    -*)
        echo "open: opção não suportada: $1" >&2
        usage
        ;;
esac
[ $# -ge 1 ] || usage
status=0
for target in "$@"; do
    case "$target" in
        *://* | mailto:* | tel:* | sms:*) ;;
        *)
            if [ ! -e "$target" ]; then
                echo "open: não existe: $target" >&2
                status=1
                continue
            fi
            ;;
    esac
    if ! open_target "$target"; then
        echo "open: não foi possível abrir: $target" >&2
        status=1
    fi
done
exit $status
