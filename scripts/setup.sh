# Shared set-up of run.sh and test.sh: install the Debian packages that are
# missing, then configure and build. Sourced, not run.
# Usage: setup_build BUILD_DIR TARGET [extra cmake arguments...]
# (TARGET "program" is what run.sh needs, "all" everything configured.)

# What the program needs to be built and to run.
PHONELOC_PACKAGES=(
  cmake g++ make pkg-config
  libsqlite3-dev libphonenumber-dev libicu-dev
  libzip-dev libexpat1-dev zlib1g-dev libdeflate-dev libisal-dev libcurl4-openssl-dev libxxhash-dev
  qt6-base-dev libgl-dev qt6-translations-l10n libqt6svg6 fonts-noto-cjk
  qt6-webengine-dev
  qt6-charts-dev libqt6charts6
  librsvg2-bin dpkg-dev desktop-file-utils appstream
)

# What only the tests and benchmarks need: test.sh installs these too.
PHONELOC_TEST_PACKAGES=(
  libgtest-dev libbenchmark-dev
  time xvfb xauth clang-format
  python3 python3-openpyxl python3-xlrd python3-xlwt
  libreoffice-calc-nogui
)

install_missing_packages() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# run.sh and test.sh build the program's sources with the same flags into
# the same folder, so that the tests after a run.sh compile only themselves.
# Warnings count as errors in both: the scripts are made for Debian's own
# compiler, on which the sources build without a warning.
setup_build() {
  local dir=$1 target=$2
  shift 2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DPHONELOC_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)" --target "$target"
}
