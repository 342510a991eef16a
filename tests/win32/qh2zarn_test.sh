#!/usr/bin/env bash
# qh2zarn.exe under Wine against the Linux tool. Each case runs both tools with the same
# arguments and standard input, each in a folder of the same files, and they must leave the same
# standard output, standard error, exit status and folder behind: Chinese file names, standard
# input to standard output, -o onto an input, missing files, bad options. Then what the Linux
# tool does through signals: a closed pipe ends quietly, and Ctrl-C during -o removes the
# temporary file and leaves the target as it was.
#
# usage: qh2zarn_test.sh <qh2zarn.exe> <Linux qh2zarn> <sample text> <scratch folder> <command that runs a Windows program>...
set -uo pipefail

windows_tool=$1
linux_tool=$2
sample=$3
scratch=$4
shift 4
run_windows=("$@")

# Wine hands the arguments to wmain as UTF-16 from a UTF-8 locale.
export LC_ALL=C.UTF-8

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

if [ ! -x "$linux_tool" ]; then
    echo "$linux_tool: the Linux tool to compare with is missing; build the default preset first"
    exit 1
fi

rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch" || exit 1

# A text whose bytes a text-mode stream would change: CR LF, LF, Ctrl-Z, and the line-break code
# AA A4, which converts to 0A 00.
tricky="$scratch/tricky.qh315"
printf 'a\r\nb\x1a\nc\xaa\xa4d\n' >"$tricky"
cat "$sample" >>"$tricky"

# The files that every case starts from.
make_folder() {
    mkdir -p "$1/folder"
    cp "$sample" "$1/text"
    cp "$sample" "$1/藏文样本.txt"
    printf '\xbe\x2d\xbe\x34' >"$1/other"
    printf 'old text' >"$1/out"
}

# Names and contents of everything in a folder.
snapshot() {
    (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | while read -r entry; do
        if [ -d "$entry" ]; then echo "$entry/"; else echo "$entry $(sha256sum <"$entry" | cut -c1-16)"; fi
    done)
}

# compare NAME STDIN ARGS...: runs both tools and compares what they leave.
compare() {
    local name=$1 input=$2
    shift 2
    local case_dir="$scratch/case-$((++case_count))"
    make_folder "$case_dir/linux"
    make_folder "$case_dir/windows"
    (cd "$case_dir/linux" && "$linux_tool" "$@" <"$input" >../linux.out 2>../linux.err)
    local linux_status=$?
    (cd "$case_dir/windows" && "${run_windows[@]}" "$windows_tool" "$@" <"$input" >../windows.out 2>../windows.err)
    local windows_status=$?
    [ "$windows_status" = "$linux_status" ] || fail "$name: exit status $windows_status, on Linux $linux_status"
    cmp -s "$case_dir/windows.out" "$case_dir/linux.out" || fail "$name: standard output differs from the Linux tool's"
    cmp -s "$case_dir/windows.err" "$case_dir/linux.err" ||
        fail "$name: standard error \"$(cat "$case_dir/windows.err")\", on Linux \"$(cat "$case_dir/linux.err")\""
    [ "$(snapshot "$case_dir/windows")" = "$(snapshot "$case_dir/linux")" ] ||
        fail "$name: the folder differs from the Linux tool's: $(diff <(snapshot "$case_dir/windows") <(snapshot "$case_dir/linux") | tr '\n' ' ')"
}
case_count=0

none=/dev/null
compare "a file with a Chinese name" $none 藏文样本.txt
compare "-o onto a new file with a Chinese name" $none -o 藏文结果.zarn 藏文样本.txt
compare "standard input to standard output" "$tricky"
compare "standard input as -" "$tricky" text - other
compare "hex dump of standard input" "$tricky" --hex
compare "stripping" $none --strip text
compare "-o onto its input" $none -o text text
compare "-o onto an input with a Chinese name" $none -s -o 藏文样本.txt 藏文样本.txt
compare "-o onto one of several inputs" $none -o text other text other
compare "a missing file" $none missing.txt
compare "a missing file among others" $none text missing.txt folder text
compare "a missing input leaves -o's file as it was" $none -o out text missing.txt
compare "a folder as output" $none -o folder text
compare "a missing output folder" $none -o nowhere/out text
compare "a bad option" $none --frob
compare "a bad short option" $none -x text
compare "-o without its file" $none text -o
compare "version" $none --version
compare "help" $none --help

# A closed pipe: the reader takes 10 bytes of a long output and goes.
for i in $(seq 16); do cat "$sample" "$sample" "$sample" "$sample"; done >long.qh315
for i in $(seq 7); do cat long.qh315 long.qh315 >longer.qh315 && mv longer.qh315 long.qh315; done
for format in --no-progress --hex; do
    got=$("${run_windows[@]}" "$windows_tool" "$format" long.qh315 2>pipe.err | head -c 10 | wc -c)
    status=${PIPESTATUS[0]}
    [ "$status" = 0 ] || fail "closed pipe ($format): exit status $status"
    [ -s pipe.err ] && fail "closed pipe ($format): it said \"$(cat pipe.err)\""
    [ "$got" = 10 ] || fail "closed pipe ($format): the reader got $got bytes"
done

# Ctrl-C while -o writes its temporary file: Wine turns SIGINT into the console's Ctrl-C event.
# Windows ends a program that Ctrl-C ends with STATUS_CONTROL_C_EXIT (C000013A), of which Wine
# gives the low byte as the exit status. The target's name is this run's own, so that the
# process is found by it.
interrupted="$scratch/interrupted"
target="target-$$"
make_folder "$interrupted"
printf 'old text' >"$interrupted/$target"
before=$(snapshot "$interrupted")
mkfifo "$scratch/fifo"
(cd "$interrupted" && "${run_windows[@]}" "$windows_tool" -o "$target" - <"$scratch/fifo" >/dev/null 2>&1
    echo $? >"$scratch/interrupted.status") &
exec 3>"$scratch/fifo"
cat "$sample" >&3
for i in $(seq 300); do
    ls -A "$interrupted" | grep -q "^\.$target\." && break
    sleep 0.1
done
# The Windows process itself, not the start.exe that Wine may run it through.
program=""
for pid in $(pgrep -f "qh2zarn\.exe -o $target -\$"); do
    tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q '^start\.exe' || program="$program $pid"
done
if [ -n "$program" ] && ls -A "$interrupted" | grep -q "^\.$target\."; then
    kill -INT $program
    for i in $(seq 300); do
        [ -s "$scratch/interrupted.status" ] && break
        sleep 0.1
    done
    status=$(cat "$scratch/interrupted.status" 2>/dev/null)
    [ "$status" = 58 ] || fail "Ctrl-C: exit status \"$status\", expected 58 (STATUS_CONTROL_C_EXIT)"
    [ "$(snapshot "$interrupted")" = "$before" ] || fail "Ctrl-C: the folder was changed: $(ls -A "$interrupted" | tr '\n' ' ')"
else
    fail "Ctrl-C: no temporary file appeared, or no process to interrupt"
fi
exec 3>&-
wait

echo "qh2zarn.exe: $case_count cases against the Linux tool, a closed pipe, Ctrl-C: $failures failures"
[ "$failures" = 0 ]
