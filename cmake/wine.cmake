# One wine session for every test of a build that runs Windows programs (the console runner, natively
# built executables): a prefix of the build's own and a wine server kept running, started by the
# fixture "wine" before the first such test and ended after the last. Nothing of the user's own home
# is touched: wine's home, and with it its recycle bin, are folders of the build too. What wine's own
# services say goes to session.log beside the prefix.
find_program(VEXLOR_WINE64_PROGRAM wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)
find_program(VEXLOR_WINESERVER wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)
set(VEXLOR_WINE_DIR ${CMAKE_BINARY_DIR}/wine CACHE PATH
    "Where the tests keep their wine prefix and home (made on first use; builds may share one)")
set(VEXLOR_WINE_PREFIX ${VEXLOR_WINE_DIR}/prefix)
set(VEXLOR_WINE_HOME ${VEXLOR_WINE_DIR}/home)
# Debian's wine looks for the server of a prefix in a folder under $TMPDIR (whose name the prefix's
# file "wineserver" keeps). A program started with another TMPDIR (a test's own temporary folder, a
# script's /tmp) does not find the running server: it starts a second one on the same prefix and
# boots a second session beside the first. So every program of the session is started by this
# script, with the one TMPDIR of the wine folder, whatever its caller's own TMPDIR is
# (cmake/wine_session.sh uses the same folder).
set(VEXLOR_WINE_TMPDIR ${VEXLOR_WINE_DIR}/tmp)
file(MAKE_DIRECTORY ${VEXLOR_WINE_TMPDIR})
set(VEXLOR_WINE64 ${CMAKE_BINARY_DIR}/wine64)
file(CONFIGURE OUTPUT ${VEXLOR_WINE64} @ONLY CONTENT [=[#!/bin/sh
# wine in the tests' wine session (cmake/wine.cmake says why TMPDIR is set here)
TMPDIR='@VEXLOR_WINE_TMPDIR@' exec '@VEXLOR_WINE64_PROGRAM@' "$@"
]=])
file(CHMOD ${VEXLOR_WINE64} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
# The executables these tests make and the files their programs write go to a temporary folder of
# the build's own, never to the machine's /tmp: there the tests of another build (a sanitizer build
# beside the normal one, another checkout) would rewrite or remove them while wine runs them.
set(VEXLOR_TEST_TMPDIR ${CMAKE_BINARY_DIR}/tmp)
file(MAKE_DIRECTORY ${VEXLOR_TEST_TMPDIR})
set(VEXLOR_WINE_ENV
  WINEPREFIX=${VEXLOR_WINE_PREFIX} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=" HOME=${VEXLOR_WINE_HOME}
  XDG_DATA_HOME=${VEXLOR_WINE_HOME}/data WINE=${VEXLOR_WINE64} WINESERVER=${VEXLOR_WINESERVER}
  TEST_TMPDIR=${VEXLOR_TEST_TMPDIR} TMPDIR=${VEXLOR_TEST_TMPDIR})

add_test(NAME wine/start COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/wine_session.sh start)
add_test(NAME wine/stop COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/wine_session.sh stop)
# Each step of the script has a time limit of its own; these bound the whole.
set_tests_properties(wine/start PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${VEXLOR_WINE_ENV}" TIMEOUT 600
                     LABELS wine)
set_tests_properties(wine/stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${VEXLOR_WINE_ENV}" TIMEOUT 300
                     LABELS wine)

# Labels: `executables` for the tests that run Windows programs (the console runner, natively built
# executables, those of the golden programs), whose Linux side other tests cover, so that a sanitizer
# build leaves them to the normal build (it does not even build them); `wine` for the session's start
# and end. `ctest -L 'wine|executables'` runs them all.
