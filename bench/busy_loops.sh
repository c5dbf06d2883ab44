# Sourced by the benches: starts TV_BENCH_BUSY busy loops (yes >/dev/null) that run until the
# sourcing script ends, and says how many.
busy=()
stop_busy() { [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true; }
trap stop_busy EXIT
for _ in $(seq 1 "${TV_BENCH_BUSY:-0}"); do
  yes >/dev/null &
  busy+=($!)
done
echo "busy loops: ${#busy[@]}"
