#!/usr/bin/env bash
# What the vexlor command writes from a program or a name, shown by a real terminal (tmux): reports of
# lines that hold escape sequences and a bidirectional control, in both languages, from check, run and
# build, the notices of format and translate, and file names with escape sequences in them. The
# terminal must show every line whole, with no colour, no hidden text and nothing cleared, and keep
# its title: what is on the screen is exactly what the commands wrote.
# Usage: terminal.sh VEXLOR
set -euo pipefail
vexlor=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/vexlor_terminal.XXXXXX")
socket=$work/tmux
terminal() { tmux -S "$socket" -f /dev/null "$@"; }
trap 'terminal kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"

esc=$'\e'
bel=$'\a'
rlo=$'\u202e'
# A screen cleared and the cursor sent home, a line that says all is well, then everything after it
# hidden; and a title set, the screen cleared and what follows coloured red.
hidden="${esc}[2J${esc}[H No problems found. ${esc}[8m"
titled="${esc}]0;TITLE${bel}${esc}[2J${esc}[31m"
printf 'say "ok"\nsay nmae # %s\n' "$hidden" >hidden.en.vx
printf '「ok」と表示\nnmae を表示 # %s\n' "$hidden" >hidden.ja.vx
printf 'x = 1 %s\nsay x # %s reversed\nend\n' "$titled" "$rlo" >titled.en.vx
printf 'repeat 2\nsay "a" %s\n' "$titled" >unmatched.en.vx
printf 'say 1\n' >clean.en.vx

# Every command once, each under a line that names it; the program text that format and translate
# write is not theirs to show.
{
    echo 'v=$1'
    for command in "check hidden.en.vx --lang en" "check hidden.ja.vx --lang ja" "check titled.en.vx --lang en" \
        "check titled.en.vx --lang ja" "run hidden.en.vx --lang en" "build titled.en.vx --lang en"; do
        echo "echo '== $command'; \"\$v\" $command"
    done
    echo "echo '== format'; LANG=C.UTF-8 \"\$v\" format unmatched.en.vx >/dev/null"
    echo "echo '== translate'; LANG=ja_JP.UTF-8 \"\$v\" translate titled.en.vx --to ja >/dev/null"
    printf 'echo "== a file name"; "$v" check %q --lang en\n' "a${titled}b.vx"
    printf 'echo "== made"; "$v" build clean.en.vx -o %q --way embedded --lang en\n' "made${titled}"
    printf 'echo "== made, Japanese"; "$v" build clean.en.vx -o %q --way embedded --lang ja\n' "made${hidden}"
    echo 'echo "== end"'
} >commands.sh

# What the commands write, to a file; then on the screen of a terminal 200 columns wide (no report
# here wraps) that stays, with nothing added, once they have ended.
bash commands.sh "$vexlor" >written 2>&1
terminal new-session -d -s shown -x 200 -y 50
terminal set-option -g remain-on-exit on
terminal set-option -g remain-on-exit-format ""
terminal set-option -g history-limit 10000
terminal new-window -d -t shown -n commands "bash commands.sh $(printf %q "$vexlor")"
deadline=$((SECONDS + 60))
until [ "$(terminal display-message -p -t shown:commands '#{pane_dead}')" = 1 ]; do
    if [ $SECONDS -gt $deadline ]; then
        echo "FAIL: the commands still run after a minute"
        exit 1
    fi
    sleep 0.05
done
# With the colours and other attributes of the text, and what scrolled out of sight.
terminal capture-pane -p -e -J -S - -E - -t shown:commands >screen

# Trailing blank lines, and the spaces at the ends of lines that a screen does not keep, aside.
trimmed() { sed -e 's/[[:space:]]*$//' "$1" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
# Controls written out, for a person to read.
readable() { perl -CSD -pe 's/([\x00-\x09\x0b-\x1f\x7f-\x9f\x{61c}\x{200e}\x{200f}\x{202a}-\x{202e}\x{2066}-\x{2069}])/sprintf("<%02X>", ord $1)/ge' "$1"; }
status=0
if [ "$(trimmed written)" != "$(trimmed screen)" ]; then
    echo "FAIL: the terminal does not show what the commands wrote"
    echo "--- written"
    readable written
    echo "--- on the screen"
    readable screen
    status=1
fi
if [ "$(terminal display-message -p -t shown:commands '#{pane_title}')" = TITLE ]; then
    echo "FAIL: the commands set the terminal's title"
    status=1
fi
exit $status
