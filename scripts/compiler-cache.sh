# Compiles through ccache, kept outside the checkout, so that a fresh clone on this machine (CI's)
# recompiles only what changed. Sourced by the scripts that configure a build; adds
# COMPILER_CACHE, the options that make a new build tree use it.
COMPILER_CACHE=()
if command -v ccache >/dev/null 2>&1; then
    cache_root=${PLINTHRA_CACHE:-/var/cache/plinthra-usage-tool}
    if mkdir -p "$cache_root/ccache" 2>/dev/null && [ -w "$cache_root/ccache" ]; then
        export CCACHE_DIR="$cache_root/ccache"
        # Clones in other folders share the entries: paths below the checkout are hashed
        # relative to it, and the working folder is left out of the hash.
        export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
        export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
        COMPILER_CACHE=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
fi
