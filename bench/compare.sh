#!/usr/bin/env bash
# One table of ratios, ours over the peer, from one run:
#   - in-process (bench/compare_bench.cpp): inflate beside libdeflate, deflate-6
#     beside zlib -6 (and libdeflate -6), method 13 beside our deflate-6 and
#     inflate, gzip byte identity at every level;
#   - whole processes: the reader extracting a Zip entry to a file beside
#     libdeflate-gunzip and pigz -d writing the same data, on text, binary and
#     mixed inputs; peak resident memory packing and unpacking 1 GB;
#   - decompression bombs and lying lengths through the Arc and Torvik readers
#     (bench/bomb_bench.cpp): the largest peak memory of all cases.
# Process timings are the best user+sys CPU time of several alternating runs
# (the machine may be shared); speed ratios above 1 mean we are faster.
#
#   bench/compare.sh [build dir (default build/native)]
# Environment: TV_CORPUS_MB (in-process corpora, default 8), TV_FILE_MB (files
# for the process timings, default 48), TV_BIG_MB (memory test, default 1024),
# TV_RUNS (process runs per command, default 5).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
corpusMb=${TV_CORPUS_MB:-8}
fileMb=${TV_FILE_MB:-48}
bigMb=${TV_BIG_MB:-1024}
runs=${TV_RUNS:-5}

for p in gzip pigz libdeflate-gunzip; do
  command -v "$p" >/dev/null || { echo "compare.sh: $p is not installed" >&2; exit 1; }
done
cmake --build "$build" --target compare_bench torvik bomb_bench -j 2 >/dev/null
bench_bin=$build/bench/compare_bench
tool=$build/tools/torvik
[ -x "$bench_bin" ] && [ -x "$tool" ] || { echo "compare.sh: compare_bench or torvik missing in $build" >&2; exit 1; }

work=$(mktemp -d /tmp/tv_compare.XXXXXX)
trap 'rm -rf "$work"' EXIT
table=$work/table.tsv
printf 'measure\tours\tpeer\tours/peer\tgoal\tmet\n' >"$table"

# usage: cpu_of <command...>; prints "user+sys seconds, peak KB" of one run
cpu_of() {
  "$bench_bin" run "$@" 2>/dev/null | tail -n 1
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "compare.sh: failed: $*" >&2; return 1; }
}

# usage: pair_best "<ours command>" "<peer command>"; prints "ours peer" best CPU seconds
pair_best() {
  local a=1e9 b=1e9 t
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/out"; mkdir -p "$work/out"
    t=$(cpu_of sh -c "$1" | cut -d' ' -f1); a=$(awk -v x="$a" -v y="$t" 'BEGIN { print (y < x) ? y : x }')
    rm -rf "$work/out"; mkdir -p "$work/out"
    t=$(cpu_of sh -c "$2" | cut -d' ' -f1); b=$(awk -v x="$b" -v y="$t" 'BEGIN { print (y < x) ? y : x }')
  done
  echo "$a $b"
}

# usage: speed_row <measure> <MB> <ours s> <peer s> <goal text> <needed ratio or 0>
speed_row() {
  awk -v m="$1" -v mb="$2" -v a="$3" -v b="$4" -v goal="$5" -v need="$6" 'BEGIN {
    if (a < 0.001) a = 0.001; if (b < 0.001) b = 0.001;
    r = b / a; met = need > 0 ? (r >= need ? "yes" : "NO") : "-";
    printf "%s\t%.1f MB/s\t%.1f MB/s\t%.2f\t%s\t%s\n", m, mb / a, mb / b, r, goal, met }' >>"$table"
}

echo "in-process measurements (${corpusMb} MB corpora)..." >&2
"$bench_bin" rows "$corpusMb" | tee -a "$table" >&2

echo "whole-process measurements (${fileMb} MB files)..." >&2
for kind in text binary mixed; do
  f=$work/$kind.dat
  "$bench_bin" write "$kind" "$fileMb" "$f"
  gzip -6 -n -c "$f" >"$f.gz"
  (cd "$work" && "$tool" pack -q -f zip "$kind.zip" "$kind.dat" >/dev/null)
  read -r ours peer < <(pair_best "'$tool' unpack -q -C '$work/out' '$work/$kind.zip'" \
    "libdeflate-gunzip -c '$f.gz' > '$work/out/$kind.dat'")
  speed_row "inflate via reader to file, $kind (vs libdeflate-gunzip)" "$fileMb" "$ours" "$peer" ">= 0.9" 0.9
  read -r ours peer < <(pair_best "'$tool' unpack -q -C '$work/out' '$work/$kind.zip'" \
    "pigz -d -c '$f.gz' > '$work/out/$kind.dat'")
  speed_row "inflate via reader to file, $kind (vs pigz -d, information)" "$fileMb" "$ours" "$peer" "-" 0
  cmp -s "$f" "$work/out/$kind.dat" || echo "compare.sh: the peer's output differs from the input" >&2
  rm -f "$f.gz" "$work/$kind.zip"
  if [ "$kind" = mixed ]; then
    read -r ours peer < <(pair_best "cd '$work/out' && '$tool' pack -q -f zip x.zip '$f'" "gzip -6 -n -c '$f' > '$work/out/x.gz'")
    speed_row "deflate-6 via writer, mixed (vs gzip -6 process, information)" "$fileMb" "$ours" "$peer" "-" 0
  fi
  rm -f "$f"
done

echo "peak memory packing and unpacking ${bigMb} MB..." >&2
big=$work/big.dat
"$bench_bin" write mixed "$bigMb" "$big"
rm -rf "$work/out"; mkdir -p "$work/out"
read -r _ packKb < <(cpu_of sh -c "cd '$work' && exec '$tool' pack -q -f zip big.zip big.dat")
rm -f "$big"
read -r _ unpackKb < <(cpu_of "$tool" unpack -q -C "$work/out" "$work/big.zip")
size=$(stat -c %s "$work/out/big.dat" 2>/dev/null || echo 0)
for what in "pack:$packKb" "unpack:$unpackKb"; do
  kb=${what#*:}
  met=$([ "$kb" -lt 32768 ] && [ "$size" -eq $((bigMb * 1000000)) ] && echo yes || echo NO)
  printf '%s\t%s MB\t-\t-\t< 32 MB\t%s\n' "peak memory, ${bigMb} MB ${what%%:*} (whole process)" \
    "$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')" "$met" >>"$table"
done

echo "decompression bombs through the Arc and Torvik readers..." >&2
bombs=$work/bombs.txt
bombsOk=yes
"$build/bench/bomb_bench" >"$bombs" || bombsOk=NO
worst=$(awk '$1 ~ /_(overrun|lie)$/ { if ($6 + 0 > m) m = $6 + 0 } END { printf "%.1f", m }' "$bombs")
cases=$(awk '$1 ~ /_(overrun|lie)$/' "$bombs" | wc -l)
met=$([ "$bombsOk" = yes ] && awk -v w="$worst" 'BEGIN { exit !(w < 32) }' && echo yes || echo NO)
printf '%s\t%s MB\t-\t-\t< 32 MB, each ends with its error\t%s\n' \
  "peak memory, worst of $cases bomb cases (whole process each)" "$worst" "$met" >>"$table"

echo
column -t -s $'\t' "$table"
