# Sourced by the benchmark scripts: bench_binary NAME prints the path of the
# built benchmark NAME (build/bin, or the tree VX_BENCH_BUILD names), or says
# how to build it and fails.
bench_binary() {
  local src build bin
  src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  build="${VX_BENCH_BUILD:-$src/build}"
  bin="$build/bin/$1"
  if [[ ! -x "$bin" ]]; then
    echo "$1 not found at $bin; build the target $1 first" >&2
    return 1
  fi
  echo "$bin"
}
