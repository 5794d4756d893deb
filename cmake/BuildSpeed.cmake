# What keeps a build of the whole tree short on a small machine.

# qt_standard_project_setup turns moc on for every target, which gives each one a scan
# step and a compiled file of its own; the targets with Qt objects turn it on themselves.
set(CMAKE_AUTOMOC OFF)
set(CMAKE_AUTOUIC OFF)

