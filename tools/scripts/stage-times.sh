# Sourced by the test scripts: `timed <name> <command ...>` runs one step of
# the test command and reports its wall time and the CPU time (user + system)
# of everything it ran. The machine's load changes the wall time from run to
# run; the CPU time is what to compare between two versions of the scripts.
# With TESSIVAR_STAGE_TIMES set to a file, each line is also appended there,
# so tools/scripts/run-tests.sh can list every step at the end.

# Sets childrenCpu to the CPU seconds of this shell's finished children.
# `times` prints the shell's own line, then its children's ("1m2.345s
# 0m6.789s"); it must run in this shell, not in a $(...) subshell, which has
# children of its own.
read_children_cpu() {
    local file own children
    file="$(mktemp)"
    times > "$file"
    { read -r own; read -r children; } < "$file"
    rm -f "$file"
    childrenCpu="$(echo "$children" | awk '{
        total = 0
        for (i = 1; i <= 2; i++) { split($i, part, "m"); sub("s", "", part[2]); total += part[1] * 60 + part[2] }
        print total }')"
}

timed() {
    local name="$1"; shift
    local start cpuBefore status=0
    start="$(date +%s.%N)"
    read_children_cpu
    cpuBefore="$childrenCpu"
    "$@" || status=$?
    read_children_cpu
    local line
    line="$(awk -v name="$name" -v wall="$(date +%s.%N)" -v start="$start" -v cpu="$childrenCpu" -v before="$cpuBefore" \
        'BEGIN { printf "%-18s wall %5.0f s   cpu %6.0f s", name, wall - start, cpu - before }')"
    [ $status -ne 0 ] && line="$line   FAILED"
    echo "== $line"
    if [ -n "${TESSIVAR_STAGE_TIMES:-}" ]; then
        echo "$line" >> "$TESSIVAR_STAGE_TIMES"
    fi
    return $status
}
