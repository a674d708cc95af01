# Shared by the build scripts: every core, ccache when it is there, and cache
# keys that do not depend on where the checkout lives.
# CORBELIA_JOBS and CORBELIA_LINK_JOBS bound a build that shares the machine.
# Sourced by hand, it finds the checkout from the working folder.
ROOT=${ROOT:-$(git rev-parse --show-toplevel 2>/dev/null || pwd)}
JOBS=${CORBELIA_JOBS:-$(nproc 2>/dev/null || echo 4)}
LAUNCHER="-DCORBELIA_LINK_JOBS=${CORBELIA_LINK_JOBS:-6}"
if command -v ccache >/dev/null 2>&1; then
    LAUNCHER="$LAUNCHER -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
    export CCACHE_BASEDIR="$ROOT"
    export CCACHE_NOHASHDIR=1
fi
# The two trees: "release" (build-release, what scripts/run builds and a
# person runs) and "sanitize" (build, AddressSanitizer and
# UndefinedBehaviorSanitizer). `use_tree KIND` sets BUILD and CONFIG; the
# scripts that run tests take the kind from CORBELIA_TREE.
use_tree() {
    case "$1" in
    release)
        BUILD="$ROOT/build-release"
        CONFIG="-DCMAKE_BUILD_TYPE=Release" ;;
    sanitize)
        BUILD="$ROOT/build"
        CONFIG="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORBELIA_SANITIZE=ON" ;;
    *)
        echo "unknown tree '$1' (release or sanitize)" >&2
        exit 2 ;;
    esac
}
