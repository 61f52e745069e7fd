# Debian packages the build and the tests need; sourced by the scripts.
BUILD_PACKAGES=(cmake make g++ qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite)
# The report's carried fonts: DejaVu's faces, renamed at build time with fontTools.
BUILD_PACKAGES+=(fonts-dejavu-core python3-fonttools)
# Compiled objects kept across clones (scripts/compiler-cache.sh).
BUILD_PACKAGES+=(ccache)
# The archive tests run against a real PostgreSQL server.
TEST_PACKAGES=(poppler-utils g++-mingw-w64-x86-64 wine64 postgresql libqt5sql5-psql)
# dpkg-shlibdeps, for the Debian package's dependencies.
TEST_PACKAGES+=(dpkg-dev)
# libFuzzer and the sanitizer runtimes of clang, for scripts/fuzz.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# The Windows build: MinGW-w64 with POSIX threads, Qt's and SQLite's sources (dpkg-dev for
# apt-get source, tcl for SQLite's amalgamation), Wine to run it.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    dpkg-dev perl python3 make tcl wine64)
# The Windows tests read the PDFs they make back with the Linux side's poppler tools.
WINDOWS_PACKAGES+=(poppler-utils)
