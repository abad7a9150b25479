#!/usr/bin/env bash
# Set-up, build, run and test Vellora 3 on Debian 12.
#   scripts/vellora.sh run    install what is missing, build, start the application
#   scripts/vellora.sh test   install what is missing, build, run the whole test suite
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
build="${VELLORA_BUILD_DIR:-$here/build}"

install_packages() {
  local wanted missing=()
  wanted=$(grep -v '^#' scripts/debian-packages.txt | grep -v '^$')
  for p in $wanted; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

configure_and_build() {
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$build" --parallel "$(nproc)"
}

# ctest starts the tests it knows to be long first, from the run times of
# earlier runs; a fresh build directory gets those of scripts/test-costs.txt
# (name, runs, seconds), so the long stories do not start last.
seed_test_costs() {
  local costs="$1/Testing/Temporary/CTestCostData.txt"
  [ -f "$costs" ] && return
  mkdir -p "$(dirname "$costs")"
  cp "$here/scripts/test-costs.txt" "$costs"
}

case "${1:-}" in
  run)
    install_packages
    configure_and_build
    exec "$build/bin/vellora3" "${@:2}"
    ;;
  test)
    install_packages
    configure_and_build -DVELLORA_WERROR=ON
    seed_test_costs "$build"
    (cd "$build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600)
    # The core tests again (bad documents, mutated files, images, geometry)
    # and a shorter monkey on the real window under AddressSanitizer and
    # UndefinedBehaviorSanitizer, float-to-integer overflow included.
    asan="$build-asan"
    cmake -S "$here" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORA_ASAN=ON -DVELLORA_BENCHMARKS=OFF
    # The build runs the content generator, whose 3D previews load pictures
    # through the engine's image codec; that Debian library frees with
    # delete[] what it allocated with malloc, which is not our fault to mend.
    ASAN_OPTIONS=alloc_dealloc_mismatch=0 cmake --build "$asan" --parallel "$(nproc)" --target core_tests monkey_tests
    seed_test_costs "$asan"
    (cd "$asan" && VELLORA_MONKEY_SECONDS=60 ctest --output-on-failure --parallel "$(nproc)" --timeout 900 \
      -L 'core_tests|stories')
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
