# What `cmake --install` (and so the Debian package) puts where: the programs side by side in bin
# (the program finds the search service beside itself), the command line's modules and the user's
# service starter in lib/trawlix, the desktop entry, icon and AppStream data where the desktop and
# software centres look, systemd units for the user's own service and a group's, and the data that
# comes with the program in share/trawlix.
include(GNUInstallDirs)

# A fixed name, not CMAKE_INSTALL_LIBDIR: trawlix-cli looks for its modules in ../lib/trawlix
# beside its own folder, whatever the system's library folder is called.
set(TRAWLIX_INSTALL_PRIVATEDIR lib/trawlix)

install(TARGETS trawlix trawlix-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Every module trawlix-cli loads: the network module (fetches and web archives) and the mail
# sender.
install(TARGETS trawlix-archive trawlix-mail LIBRARY DESTINATION ${TRAWLIX_INSTALL_PRIVATEDIR})
if(TARGET trawlix-searchd)
  install(TARGETS trawlix-searchd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/trawlix-searchd-user
          DESTINATION ${TRAWLIX_INSTALL_PRIVATEDIR})
  # The units name the programs by absolute path, so they are written for the prefix in force when
  # installing (--prefix, or the package's /usr), straight into the destination: two installs at
  # once never share a file.
  install(CODE "
    set(TRAWLIX_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(TRAWLIX_LIBDIR \"\${CMAKE_INSTALL_PREFIX}/${TRAWLIX_INSTALL_PRIVATEDIR}\")
    foreach(unit \"user/trawlix-searchd\" \"system/trawlix-group-searchd\")
      get_filename_component(name \"\${unit}\" NAME)
      set(target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/\${unit}.service\")
      message(STATUS \"Installing: \${target}\")
      configure_file(\"${PROJECT_SOURCE_DIR}/packaging/\${name}.service.in\" \"\${target}\" @ONLY)
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${target}\")
    endforeach()")
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/trawlix.sysusers.conf
          DESTINATION lib/sysusers.d RENAME trawlix.conf)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/group-searchd.conf
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/trawlix/examples)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/trawlix.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/trawlix.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/io.github.trawlix.Trawlix.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Debian keeps a package's licence in its documentation folder as `copyright`.
install(FILES ${PROJECT_SOURCE_DIR}/COPYING DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/trawlix
        RENAME copyright)
# The default common words, read when the user keeps none of their own.
if(EXISTS ${PROJECT_SOURCE_DIR}/data/CommonWords.txt)
  install(FILES ${PROJECT_SOURCE_DIR}/data/CommonWords.txt
          DESTINATION ${CMAKE_INSTALL_DATADIR}/trawlix)
endif()
