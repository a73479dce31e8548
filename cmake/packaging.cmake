# `cpack -G DEB` in a build folder makes the Debian package of the three programs, the menu entry
# and its icon. Its dependencies come from the shared libraries the programs link
# (dpkg-shlibdeps), so the same file works for whichever Debian release built it.
set(CPACK_PACKAGE_NAME tolvane-updater)
set(CPACK_PACKAGE_VENDOR "Tolvane")
set(CPACK_PACKAGE_CONTACT "Tolvane developers <tolvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Game launcher and updater (tolvane-updater), headless update (tolvane-sync), publisher")
set(CPACK_PACKAGE_DESCRIPTION
    "tolvane-updater keeps a game client folder equal to what its server publishes over HTTP and "
    "starts the game; tolvane-sync does the same without a window; tolvane-publish turns a client "
    "folder into the tree that the server publishes.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
include(CPack)
