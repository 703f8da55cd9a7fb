# Precompiled headers, for a developer's quick rebuilds: most of the time a file of ours takes to
# compile goes to parsing Qt's, the standard library's and GoogleTest's headers once more, and with
# TRAWLIX_PCH=ON each large target parses them once (a Qt window's file compiles in about 60 % of
# the time). Off by default: GCC 12 loses, for precompiled headers, that libstdc++ is a system
# header, and then reports its own false -Warray-bounds and -Wnull-dereference from inside
# std::string, which a build that keeps warnings at zero cannot show. Off also compiles every
# file on its own includes, which shows a missing include.
option(TRAWLIX_PCH "Precompile the headers most files include (GCC 12 then warns falsely)" OFF)

set(TRAWLIX_PCH_STD
  <algorithm> <chrono> <functional> <memory> <optional> <string> <string_view> <vector>)
set(TRAWLIX_PCH_QT_CORE
  <QByteArray> <QDateTime> <QDir> <QFileInfo> <QObject> <QString> <QStringList> <QTimer> <QUrl>)
set(TRAWLIX_PCH_QT_WIDGETS
  <QAction> <QApplication> <QComboBox> <QDialog> <QHBoxLayout> <QLabel> <QLineEdit>
  <QListWidget> <QMenu> <QPushButton> <QVBoxLayout> <QWidget>)
set(TRAWLIX_PCH_QT_WEB <QWebEnginePage> <QWebEngineProfile> <QWebEngineView>)
set(TRAWLIX_PCH_TEST <gtest/gtest.h> <QTemporaryDir>)

# trawlix_precompile(TARGET GROUP...): precompiles the header groups named (STD, QT_CORE,
# QT_WIDGETS, QT_WEB, TEST) for the target; each must be reachable from its include path.
function(trawlix_precompile target)
  if(NOT TRAWLIX_PCH)
    return()
  endif()
  set(headers)
  foreach(group IN LISTS ARGN)
    list(APPEND headers ${TRAWLIX_PCH_${group}})
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
