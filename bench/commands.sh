#!/usr/bin/env bash
# Whole-command figures. Starts vesk-sim on loopback, plain HTTP and mutual
# TLS, with 100,000 nodes, 10,000 environments and a 1 GiB tarball; times vesk
# side by side with curl and jq under hyperfine (warm-up runs, then medians);
# measures peak memory with /usr/bin/time; counts instructions with callgrind;
# appends one row per figure to $VESK_BENCH_ROWS; stops the simulator on every
# way out.
#
#   bench/commands.sh BUILD_DIR RESULTS_DIR
#
# VESK_BENCH_RUNS (default 21), VESK_BENCH_BIG_RUNS (12) and
# VESK_BENCH_DOWNLOAD_RUNS (6) set the timed runs of the short commands, the
# 10 MB answers and the 1 GiB download, spread over VESK_BENCH_ROUNDS
# hyperfine runs (default: as many as timed runs, one run of each command in
# each). VESK_BENCH_TLS_HOST (127.0.0.29) is the loopback address
# whose port 443 the TLS listener takes. VESK_BENCH_DOWNLOAD_DIR (default: a
# directory under /dev/shm when it has room) is where the downloads land.
# VESK_BENCH_INSTRUCTIONS=0 skips callgrind.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:?usage: commands.sh BUILD_DIR RESULTS_DIR}
results=${2:?usage: commands.sh BUILD_DIR RESULTS_DIR}
# shellcheck source=rows.sh
source "$here/rows.sh"

vesk=$build/vesk
runs=${VESK_BENCH_RUNS:-21}
big_runs=${VESK_BENCH_BIG_RUNS:-12}
dl_runs=${VESK_BENCH_DOWNLOAD_RUNS:-6}
rounds=${VESK_BENCH_ROUNDS:-}  # empty: one timed run of each command per round
tls_host=${VESK_BENCH_TLS_HOST:-127.0.0.29}
nodes=100000
envs=10000
tarball=$((1 << 30))
small_env=env-00042  # one synthetic environment: the small answer

nss=$(dpkg -L libnss-wrapper 2>/dev/null | grep -m1 '/libnss_wrapper\.so$' || true)
nss=${nss:-/usr/lib/x86_64-linux-gnu/libnss_wrapper.so}

work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-bench.XXXXXX")
sim_pid=
big_sim_pid=  # the second simulator: a million nodes, then one long field
shm=  # a directory of ours under /dev/shm, when the download goes there
cleanup() {
    local pid
    for pid in "$sim_pid" "$big_sim_pid"; do
        if [ -n "$pid" ]; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
    if [ -n "$shm" ]; then rm -rf "$shm"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say() { printf '%s\n' "$*" >&2; }

# make_home NAME [CLIENT_PEM CA_CRT]: an empty home directory, or one whose
# .vesk holds the client files, and account files that give it to vesk.
make_home() {
    local dir=$work/$1
    mkdir -p "$dir/home"
    printf '%s:x:%s:%s:vesk bench:%s:/bin/sh\n' "$(id -un)" "$(id -u)" "$(id -g)" "$dir/home" >"$dir/passwd"
    printf '%s:x:%s:\n' "$(id -gn)" "$(id -g)" >"$dir/group"
    if [ $# -ge 3 ]; then
        mkdir -m 700 "$dir/home/.vesk"
        install -m 600 "$2" "$dir/home/.vesk/BrenmoorClient.pem"
        install -m 644 "$3" "$dir/home/.vesk/BrenmoorRootCA.crt"
    fi
}

# in_home plain|tls|none PROGRAM ARGS...: runs PROGRAM with that home and
# vesk's address set for the mode ("none": as it is). Every timed command of
# one comparison, the references included, runs this way, so the account
# wrapper costs them all alike.
in_home() {
    local mode=$1
    shift
    [ "$mode" = none ] && { "$@"; return; }
    local address=127.0.0.1
    [ "$mode" = tls ] && address=$tls_host
    env LD_PRELOAD="$nss" NSS_WRAPPER_PASSWD="$work/$mode/passwd" NSS_WRAPPER_GROUP="$work/$mode/group" \
        QUARL_ADDRESS="$address" QUARL_PORT="$plain_port" "$@"
}

# compare MODE NAME RUNS WARMUP [hyperfine options and commands]: RUNS timed
# runs of each command, in_home MODE, spread over rounds: hyperfine runs one
# after the other, each with WARMUP warm-up runs. hyperfine times all runs of
# one command before the next; rounds of one run each put the commands side by
# side, so that a change in the machine's load lands on both. The reports and
# JSON exports stay in RESULTS_DIR as NAME.K.txt and NAME.K.json.
compare() {
    local mode=$1 name=$2 n=$3 warmup=$4
    shift 4
    local count=${rounds:-$n}
    local per_round=$(((n + count - 1) / count)) k
    say "timing $name"
    for ((k = 1; k <= count; k++)); do
        if ! in_home "$mode" hyperfine --warmup "$warmup" --runs "$per_round" --style basic \
            --export-json "$results/$name.$k.json" "$@" >"$results/$name.$k.txt" 2>&1; then
            cat "$results/$name.$k.txt" >&2
            return 1
        fi
    done
}

# median_of NAME INDEX: median seconds over every timed run, in all rounds, of
# the INDEX-th command (from 0) of NAME.
median_of() {
    jq -r ".results[$2].times[]" "$results/$1".*.json | median
}

# peak_kib MODE COMMAND...: median of five runs' maximum resident set size in
# KiB, run in_home MODE.
peak_kib() {
    local mode=$1 i
    shift
    for i in 1 2 3 4 5; do
        in_home "$mode" /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
        tail -n 1 "$work/rss"
    done | median
}

# ratio_of NAME VESK_INDEX REFERENCE_INDEX: the median over the rounds of NAME
# of vesk's time over the reference's in the same round (each the median of
# its runs there), so that the machine's load moving between rounds cancels.
ratio_of() {
    local f
    for f in "$results/$1".*.json; do
        awk -v a="$(jq -r ".results[$2].times[]" "$f" | median)" -v b="$(jq -r ".results[$3].times[]" "$f" | median)" \
            'BEGIN { printf "%.6f\n", a / b }'
    done | median | awk '{ printf "%.2f", $1 }'
}

# time_row FIGURE NAME TARGET_OP TARGET [VESK_INDEX REFERENCE_INDEX]: a row for
# vesk's median and a reference's median over all rounds, with ratio_of,
# checked against "ratio TARGET_OP TARGET".
time_row() {
    local figure=$1 name=$2 op=$3 limit=$4 vi=${5:-0} ri=${6:-1}
    local v r q
    v=$(median_of "$name" "$vi")
    r=$(median_of "$name" "$ri")
    q=$(ratio_of "$name" "$vi" "$ri")
    add_row "$figure" "$(ms "$v")" "$(ms "$r")" "${q}x" "$op ${limit}x" "$(verdict "$q" "$op" "$limit")"
    say "  vesk $(ms "$v"), reference $(ms "$r"): ${q}x (target $op ${limit}x)"
}

# --- simulator ---------------------------------------------------------------

# vesk reaches a TLS head node on port 443 only, which takes privilege to bind.
unprivileged=$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start 2>/dev/null || echo 1024)
if [ "$(id -u)" -ne 0 ] && [ "$unprivileged" -gt 443 ]; then
    say "the TLS listener needs port 443: run as root, or lower net.ipv4.ip_unprivileged_port_start to 443"
    exit 1
fi

pki=$build/bench-pki
"$root/scripts/make-pki" "$pki"
make_home plain
make_home tls "$pki/client.pem" "$pki/ca.crt"

say "starting vesk-sim ($nodes nodes, $envs environments, $tarball-byte tarball)"
"$build/vesk-sim" --listen 127.0.0.1:0 --tls-listen "$tls_host:443" \
    --cert "$pki/server.crt" --key "$pki/server.key" --client-ca "$pki/ca.crt" \
    --port-file "$work/ports" --nodes "$nodes" --envs "$envs" --tarball-size "$tarball" \
    --log "$work/sim.log" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 1200); do
    [ -s "$work/ports" ] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        say "vesk-sim did not start:"
        cat "$work/sim.err" >&2
        exit 1
    fi
    sleep 0.1
done
[ -s "$work/ports" ] || { say "vesk-sim wrote no port file within two minutes"; exit 1; }
plain_port=$(head -n 1 "$work/ports")
plain=http://127.0.0.1:$plain_port/v1
tls=https://$tls_host/v1
tls_files=(--cert "$work/tls/home/.vesk/BrenmoorClient.pem" --cacert "$work/tls/home/.vesk/BrenmoorRootCA.crt")

# vesk must really take the mode under test: plain warns first, TLS does not.
first_line=$(in_home plain "$vesk" env get -n "$small_env" | head -n 1)
[[ $first_line == Warning* ]] || { say "vesk did not choose plain HTTP: $first_line"; exit 1; }
first_line=$(in_home tls "$vesk" env get -n "$small_env" | head -n 1)
[[ $first_line == "{" ]] || { say "vesk did not answer over mutual TLS: $first_line"; exit 1; }

# --- small answer, plain and mutual TLS ----------------------------------------

compare plain env-get-plain "$runs" 3 -N -n vesk -n curl \
    "$vesk env get -n $small_env" "curl -s $plain/env/$small_env -o /dev/null"
time_row "env get, one environment, plain (vs curl)" env-get-plain "<=" 1.1

compare tls env-get-tls "$runs" 3 -N -n vesk -n curl \
    "$vesk env get -n $small_env" "curl -s ${tls_files[*]} $tls/env/$small_env -o /dev/null"
time_row "env get, one environment, mTLS (vs curl)" env-get-tls "<=" 1.1

# --- 100,000 nodes -------------------------------------------------------------

# A pipeline needs the shell; all three run under it, and hyperfine takes the
# shell's own start-up off every figure.
compare plain node-list "$big_runs" 2 -n vesk -n curl -n "curl | jq" \
    "$vesk node" "curl -s $plain/veltro/vms -o /dev/null" "curl -s $plain/veltro/vms | jq ."
time_row "node, 100,000 nodes (vs curl)" node-list "<=" 1.5 0 1
time_row "node, 100,000 nodes (vs curl | jq .)" node-list "<=" 0.2 0 2

# The opt-in views: a table costs little over the JSON, and --jq runs on the
# decoded records without the text round trip that curl | jq makes.
compare plain node-views "$big_runs" 2 -n "vesk -o table" -n vesk -n "vesk --jq" -n "curl | jq" \
    "$vesk node -o table" "$vesk node" "$vesk node --jq '.[].NodeName'" "curl -s $plain/veltro/vms | jq '.Vms[].NodeName'"
time_row "node -o table, 100,000 nodes (vs node)" node-views "<=" 1.5 0 1
time_row "node --jq '.[].NodeName', 100,000 nodes (vs curl | jq)" node-views "<=" 0.2 2 3

answer_bytes=$(curl -s "$plain/veltro/vms" | wc -c)
rss=$(peak_kib plain "$vesk" node)
q=$(ratio "$rss" "$((answer_bytes / 1024))")
add_row "node, 100,000 nodes: peak memory (vs answer)" "$(mib "$rss")" "$(mib $((answer_bytes / 1024)))" \
    "${q}x" "<= 3x" "$(verdict "$q" "<=" 3)"
say "  peak memory $(mib "$rss") for a $(mib $((answer_bytes / 1024))) answer: ${q}x"

# --- 1,000,000 nodes, and one long field ----------------------------------------

# A second simulator, plain HTTP only, holds a million nodes; vesk reaches it
# through QUARL_PORT set in the command itself, so that the two list sizes
# are timed side by side.
"$build/vesk-sim" --listen 127.0.0.1:0 --port-file "$work/big-ports" --nodes 1000000 \
    --log "$work/big-sim.log" 2>"$work/big-sim.err" &
big_sim_pid=$!
for _ in $(seq 1200); do
    [ -s "$work/big-ports" ] && break
    kill -0 "$big_sim_pid" 2>/dev/null || { say "the second vesk-sim did not start:"; cat "$work/big-sim.err" >&2; exit 1; }
    sleep 0.1
done
[ -s "$work/big-ports" ] || { say "the second vesk-sim wrote no port file within two minutes"; exit 1; }
big_port=$(head -n 1 "$work/big-ports")

compare plain node-list-1m "$big_runs" 1 -N -n "vesk, 1,000,000" -n "vesk, 100,000" \
    "env QUARL_PORT=$big_port $vesk node" "$vesk node"
time_row "node, 1,000,000 nodes (vs 100,000 nodes)" node-list-1m "<=" 12
big_bytes=$(curl -s "http://127.0.0.1:$big_port/v1/veltro/vms" | wc -c)
rss=$(peak_kib none env LD_PRELOAD="$nss" NSS_WRAPPER_PASSWD="$work/plain/passwd" \
    NSS_WRAPPER_GROUP="$work/plain/group" QUARL_ADDRESS=127.0.0.1 QUARL_PORT="$big_port" "$vesk" node)
q=$(ratio "$rss" "$((big_bytes / 1024))")
add_row "node, 1,000,000 nodes: peak memory (vs answer)" "$(mib "$rss")" "$(mib $((big_bytes / 1024)))" \
    "${q}x" "<= 3x" "$(verdict "$q" "<=" 3)"
say "  peak memory $(mib "$rss") for a $(mib $((big_bytes / 1024))) answer: ${q}x"

# One node whose name is 1 MB, and on the second simulator 10 MB, of '}':
# decoding must be linear whatever one field holds, so the ratio is near 10.
one_field() {
    awk -v n="$1" 'BEGIN { printf "[{\"NodeName\":\""; for (i = 0; i < n; i++) printf "}"; printf "\"}]" }' >"$work/one-field.json"
    curl -s -X PUT -H "Content-Type: application/json" --data-binary @"$work/one-field.json" "http://127.0.0.1:$2/_sim/data/nodes" >/dev/null
}
one_field $((1 << 20)) "$plain_port"
one_field $((10 << 20)) "$big_port"
compare plain one-field "$big_runs" 1 -N -n "vesk, 10 MB field" -n "vesk, 1 MB field" \
    "env QUARL_PORT=$big_port $vesk node" "$vesk node"
time_row "node, one 10 MB field (vs one 1 MB field)" one-field "<=" 12
curl -s -X POST "http://127.0.0.1:$plain_port/_sim/reset" >/dev/null  # the 100,000 nodes again
kill "$big_sim_pid" 2>/dev/null || true
wait "$big_sim_pid" 2>/dev/null || true
big_sim_pid=

# --- 10,000 environments as YAML -----------------------------------------------

compare plain env-get-yaml "$big_runs" 2 -n vesk -n "curl | jq" \
    "$vesk env get -y" "curl -s $plain/envs | jq ."
time_row "env get -y, 10,000 environments (vs curl | jq .)" env-get-yaml "<" 1

# --- 1 GiB download --------------------------------------------------------------

# In memory when /dev/shm has room, so the disk and other users' writes stay
# out of the figure. Each run starts without the file: removing the previous
# gigabyte is no part of either command's time.
download=${VESK_BENCH_DOWNLOAD_DIR:-}
if [ -z "$download" ]; then
    download=$work/download
    if [ -d /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt $((3 * tarball / 1024)) ]; then
        shm=$(mktemp -d /dev/shm/vesk-bench.XXXXXX)
        download=$shm
    fi
fi
mkdir -p "$download"
(
    cd "$download"
    compare plain download "$dl_runs" 1 -N --prepare "rm -f slurm.tgz" -n vesk -n curl \
        "$vesk veltro download slurm" "curl -s $plain/veltro/download/slurm -o slurm.tgz"
)
time_row "veltro download slurm, 1 GiB (vs curl)" download "<=" 1.1
rm -f "$download/slurm.tgz"
rss=$(cd "$download" && peak_kib plain "$vesk" veltro download slurm)
size=$(stat -c %s "$download/slurm.tgz")
[ "$size" -eq "$tarball" ] || { say "the download wrote $size bytes, not $tarball"; exit 1; }
add_row "veltro download slurm, 1 GiB: peak memory" "$(mib "$rss")" "-" "-" "<= 16 MiB" \
    "$(verdict "$rss" "<=" $((16 * 1024)))"
say "  peak memory $(mib "$rss")"
rm -f "$download/slurm.tgz"

# --- start-up ------------------------------------------------------------------------

compare none version "$runs" 3 -N -n vesk -n curl "$vesk --version" "curl --version"
time_row "--version (vs curl --version)" version "<=" 1.5

# --- instruction counts ----------------------------------------------------------------

# Wall-clock time follows the machine's load; the number of instructions a
# command executes does not. Counted once each under callgrind (the download
# with a 64 MiB tarball), as context for the timings above.
[ "${VESK_BENCH_INSTRUCTIONS:-1}" = 0 ] && exit 0
if ! command -v valgrind >/dev/null; then
    say "valgrind is missing: no instruction counts"
    exit 0
fi

# instructions MODE COMMAND...: instructions COMMAND executes, run in_home MODE.
instructions() {
    local mode=$1
    shift
    in_home "$mode" valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" >/dev/null 2>"$work/callgrind"
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind"
}

# count_row FIGURE MODE VESK_COMMAND -- REFERENCE_COMMAND: a row of both counts.
count_row() {
    local figure=$1 mode=$2
    shift 2
    local vesk_cmd=() ref_cmd=()
    while [ "$1" != -- ]; do
        vesk_cmd+=("$1")
        shift
    done
    shift
    ref_cmd=("$@")
    say "counting instructions: $figure"
    local v r q
    v=$(instructions "$mode" "${vesk_cmd[@]}")
    r=$(instructions "$mode" "${ref_cmd[@]}")
    q=$(ratio "$v" "$r")
    add_row "instructions: $figure" "$(millions "$v")" "$(millions "$r")" "${q}x" "-" "-"
    say "  vesk $(millions "$v"), reference $(millions "$r"): ${q}x"
}

millions() { awk -v n="$1" 'BEGIN { printf "%.1f M", n / 1e6 }'; }

count_row "env get, one environment, plain (vs curl)" plain \
    "$vesk" env get -n "$small_env" -- curl -s "$plain/env/$small_env" -o /dev/null
count_row "env get, one environment, mTLS (vs curl)" tls \
    "$vesk" env get -n "$small_env" -- curl -s "${tls_files[@]}" "$tls/env/$small_env" -o /dev/null
count_row "node, 100,000 nodes (vs curl)" plain \
    "$vesk" node -- curl -s "$plain/veltro/vms" -o /dev/null
count_row "env get -y, 10,000 environments (vs curl)" plain \
    "$vesk" env get -y -- curl -s "$plain/envs" -o /dev/null
curl -s -X POST -H 'Content-Type: application/json' -d "{\"tarball_size\": $((64 << 20))}" \
    "http://127.0.0.1:$plain_port/_sim/config" >/dev/null
(
    cd "$download"
    count_row "veltro download slurm, 64 MiB (vs curl)" plain \
        "$vesk" veltro download slurm -- curl -s "$plain/veltro/download/slurm" -o slurm.tgz
)
rm -f "$download/slurm.tgz"
count_row "--version (vs curl --version)" none "$vesk" --version -- curl --version
