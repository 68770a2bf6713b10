# Rows of the result table, sourced by scripts/bench and the bench/*.sh
# helpers. One tab-separated line per figure in "$VESK_BENCH_ROWS":
# figure, vesk's measurement, the reference's, the ratio, the target, verdict.

# add_row FIGURE VESK REFERENCE RATIO TARGET VERDICT
add_row() {
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$VESK_BENCH_ROWS"
}

# verdict VALUE OP LIMIT: prints "met" when "VALUE OP LIMIT" holds, else "MISSED".
verdict() {
    awk -v v="$1" -v op="$2" -v l="$3" 'BEGIN {
        ok = (op == "<=") ? v <= l : (op == "<") ? v < l : (op == ">=") ? v >= l : v > l
        print ok ? "met" : "MISSED"
    }'
}

# ratio A B: A / B with two decimals.
ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b == 0 ? 0 : a / b) }'
}

# ms SECONDS: the value in milliseconds, three significant places or more.
ms() {
    awk -v s="$1" 'BEGIN { v = s * 1000; printf (v < 10 ? "%.2f ms" : v < 100 ? "%.1f ms" : "%.0f ms"), v }'
}

# mib KIB: kibibytes as mebibytes with one decimal.
mib() {
    awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'
}

# median: the median of the numbers on standard input, one a line.
median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# print_rows: the whole table, columns aligned.
print_rows() {
    {
        printf 'figure\tvesk\treference\tratio\ttarget\tverdict\n'
        cat "$VESK_BENCH_ROWS"
    } | awk -F'\t' '
        { for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) } }
        END {
            for (r = 1; r <= NR; r++) {
                line = ""
                for (i = 1; i <= 6; i++) line = line sprintf(i < 6 ? "%-" width[i] "s  " : "%s", cell[r, i])
                print line
            }
        }'
}
