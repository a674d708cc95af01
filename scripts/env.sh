# Shared by the build scripts: every core, ccache when it is there, and cache
# keys that do not depend on where the checkout lives.
JOBS=$(nproc 2>/dev/null || echo 4)
LAUNCHER=""
if command -v ccache >/dev/null 2>&1; then
    LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
    export CCACHE_BASEDIR="$ROOT"
    export CCACHE_NOHASHDIR=1
fi
