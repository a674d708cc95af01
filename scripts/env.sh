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
    # With precompiled headers (cmake/PrecompiledHeaders.cmake, on unless
    # turned off) ccache keeps a result only when told that no source
    # depends on __TIME__ or on macros defined before the header, and that a
    # header made moments ago may be read. No source of
    # the tree reads __TIME__, __DATE__ or __TIMESTAMP__.
    export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    # A cold build of the sanitizer and release trees leaves about 0.5 GB in
    # the cache; the memcheck tree's full debug info, the fuzz tree and each
    # day's changes (kept beside the results they replace until evicted)
    # add to it. ccache's own default of 5 GB would start evicting a fresh
    # machine's trees within days of changes; 20 GB keeps them. A larger
    # size set by hand or in ccache's settings stays.
    if [ -z "${CCACHE_MAXSIZE:-}" ]; then
        set_size=$(ccache -k max_size 2>/dev/null || echo 0)
        if ! echo "$set_size" | awk '{ v = $1 + 0; u = substr($1, length($1));
                if (u == "T") v *= 1024; else if (u == "M") v /= 1024; else if (u == "k") v /= 1048576;
                exit !(v >= 20) }'; then
            export CCACHE_MAXSIZE=20G
        fi
    fi
fi
# The trees: "release" (build-release, what scripts/run builds and a person
# runs), "sanitize" (build, AddressSanitizer and UndefinedBehaviorSanitizer),
# "memcheck" (build-memcheck, the release flags with debug info, for
# scripts/memcheck) and "fuzz" (build-fuzz, clang with libFuzzer, for
# scripts/fuzz). `use_tree KIND` sets BUILD, CONFIG and TARGETS (what the
# tree's script runs, empty for all); the scripts that run tests take the
# kind from CORBELIA_TREE.
use_tree() {
    TARGETS=""
    case "$1" in
    release)
        BUILD="$ROOT/build-release"
        CONFIG="-DCMAKE_BUILD_TYPE=Release" ;;
    sanitize)
        BUILD="$ROOT/build"
        # No benchmarks: they run in the release tree, which builds them.
        CONFIG="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORBELIA_SANITIZE=ON -DCORBELIA_BENCH=OFF" ;;
    memcheck)
        # Shared objects as in the sanitizer tree: with debug info,
        # statically linked test programs would not fit on the disk. The
        # reports need function names and line tables, not locals: minimal
        # debug info takes about a fifth off each compile of the tree that
        # a cold build finishes last.
        BUILD="$ROOT/build-memcheck"
        CONFIG="-DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-g1 -DCMAKE_CXX_FLAGS=-g1
            -DCORBELIA_SHARED_LIBRARIES=ON -DCORBELIA_BENCH=OFF
            -DCMAKE_EXE_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib
            -DCMAKE_SHARED_LINKER_FLAGS=-Wl,--compress-debug-sections=zlib"
        TARGETS="widget_suites" ;;
    fuzz)
        BUILD="$ROOT/build-fuzz"
        CONFIG="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
            -DCORBELIA_FUZZ=ON -DCORBELIA_TESTS=OFF -DCORBELIA_BENCH=OFF"
        TARGETS="MetafileFuzz ChartFuzz fuzz_zip fuzz_xlsx fuzz_csv fuzz_rtf fuzz_xml fuzz_docx fuzz_deck
            fuzz_pdfmarks fuzz_pages fuzz_odf" ;;
    *)
        echo "unknown tree '$1' (release, sanitize, memcheck or fuzz)" >&2
        exit 2 ;;
    esac
}
