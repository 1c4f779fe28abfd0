# Sourced by ./run and ./test: configures and builds one build folder.
#   kzr_build <build-dir> <target|all> [cmake options...]
kzr_build() {
  local dir=$1 target=$2; shift 2
  local gen=()
  [ -f "$dir/CMakeCache.txt" ] || gen=(-G Ninja)
  cmake -S "$KZR_TOP" -B "$dir" "${gen[@]}" "$@" >/dev/null
  if [ "$target" = all ]; then
    cmake --build "$dir"
  else
    cmake --build "$dir" --target "$target"
  fi
}
