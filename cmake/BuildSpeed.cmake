# What keeps a build of the whole tree short on a small machine.

# lld links a program that brings in Qt in a fraction of the default linker's time.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld DALVEX_HAVE_LLD)
if(DALVEX_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
else()
  message(STATUS "lld not found: linking with the default linker (scripts/setup installs lld)")
endif()

# qt_standard_project_setup turns moc on for every target, which gives each one a scan
# step and a compiled file of its own; the targets with Qt objects turn it on themselves.
set(CMAKE_AUTOMOC OFF)
set(CMAKE_AUTOUIC OFF)

# Precompiled headers: each kind of source has a donor whose headers the others reuse, so
# that Qt's, gtest's and the standard library's headers are parsed once per build instead
# of once per file. A donor's flags must be its users' (the same Qt modules, the same
# position-independence), or GCC rejects the header; -Winvalid-pch with -Werror says so.
# GCC 12 at -O2 may warn inside a standard header for a file it compiles on precompiled
# headers when it does not without them (a write past a string's end that cannot happen);
# such a file is left out of them with SKIP_PRECOMPILE_HEADERS, the warning stays on.
set(DALVEX_PCH_STD <algorithm> <array> <chrono> <cstdint> <cstring> <functional> <map>
    <memory> <optional> <string> <vector>)
set(DALVEX_PCH_QT <QAbstractButton> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDir>
    <QEvent> <QGroupBox> <QLabel> <QLineEdit> <QMenu> <QMessageBox> <QPainter>
    <QPlainTextEdit> <QPushButton> <QSpinBox> <QString> <QTableWidget> <QTimer> <QWidget>)

option(DALVEX_PCH "Precompiled headers (off, a file that misses an include shows)" ON)

# dalvex_pch_donor(<name> HEADERS <headers> [LIBS <targets>] [OPTIONS <compile options>])
function(dalvex_pch_donor name)
  if(NOT DALVEX_PCH)
    return()
  endif()
  cmake_parse_arguments(P "" "" "HEADERS;LIBS;OPTIONS" ${ARGN})
  set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "// Only the precompiled headers that other targets reuse.\n")
  endif()
  add_library(${name} OBJECT ${stub})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_compile_options(${name} PRIVATE ${P_OPTIONS})
  target_precompile_headers(${name} PRIVATE ${P_HEADERS})
endfunction()

# dalvex_precompiled(<donor> <target>...): those of the targets that exist reuse it.
function(dalvex_precompiled donor)
  if(NOT TARGET ${donor})
    return()
  endif()
  foreach(target ${ARGN})
    if(TARGET ${target})
      target_precompile_headers(${target} REUSE_FROM ${donor})
    endif()
  endforeach()
endfunction()

if(TARGET Qt6::Widgets)
  dalvex_pch_donor(dalvex_pch_qt HEADERS ${DALVEX_PCH_STD} ${DALVEX_PCH_QT} LIBS Qt6::Widgets)
endif()

option(DALVEX_UNITY "Unity builds of the libraries" ON)

# dalvex_unity(<target>...): those of the targets that exist compile their sources a few to
# a file. Names in anonymous namespaces then meet across files: a file that cannot share
# is left out with SKIP_UNITY_BUILD_INCLUSION.
function(dalvex_unity)
  if(NOT DALVEX_UNITY)
    return()
  endif()
  foreach(target ${ARGN})
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
    endif()
  endforeach()
endfunction()
