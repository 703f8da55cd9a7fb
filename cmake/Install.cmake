# What `cmake --install` puts where: the programs side by side in bin (the program finds the search
# service, and the command line its modules, beside itself), the desktop entry and icon where the
# desktop's menu looks, and the data that comes with the program in share/trawlix.
include(GNUInstallDirs)

install(TARGETS trawlix trawlix-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Every module trawlix-cli loads, which it looks for beside itself: the network module (fetches
# and web archives) and the mail sender.
install(TARGETS trawlix-archive trawlix-mail LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET trawlix-searchd)
  install(TARGETS trawlix-searchd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${PROJECT_SOURCE_DIR}/data/trawlix.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/trawlix.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The default common words, read when the user keeps none of their own.
if(EXISTS ${PROJECT_SOURCE_DIR}/data/CommonWords.txt)
  install(FILES ${PROJECT_SOURCE_DIR}/data/CommonWords.txt
          DESTINATION ${CMAKE_INSTALL_DATADIR}/trawlix)
endif()
