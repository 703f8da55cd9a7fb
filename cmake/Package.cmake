# `cpack -G DEB` in the build folder makes a Debian package of what `cmake --install` installs.
# Its dependencies are computed by dpkg-shlibdeps from the libraries the programs and modules
# link (Qt WebEngine's own brings the helper process it starts); none is written here.
set(CPACK_PACKAGE_NAME trawlix)
set(CPACK_PACKAGE_VENDOR "Trawlix developers")
set(CPACK_PACKAGE_CONTACT "Trawlix developers <trawlix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "research browser that walks through search results")
# Lines of Debian's length, one paragraph.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Trawlix asks a search service for results ten at a time, keeps every result"
  "in a numbered store and lets you walk through them and open their pages."
  "It comes with its own local search service, trawlix-searchd, and systemd"
  "units for a user's own service and for a group's server.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/COPYING)
set(CPACK_STRIP_FILES ON)
# Installed with DESTDIR under the real prefix, so that what the installation writes for its
# prefix (the systemd units name the programs by absolute path) names /usr, not a staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The desktop's web browser opens the addresses the program hands on.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# Serving shards of a large collection from other machines.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xapian-tools")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_GENERATOR DEB)
include(CPack)
