# The installed form, into any prefix (tools/run.sh: ~/.local):
#   <libdir>/quiltv/           the programs, their libraries, the default
#                              channel table and Help.html, together as in
#                              the build's bin/ (the programs find each
#                              other and their data in their own folder)
#   bin/                       links to the programs a person starts
#   <libdir>/gstreamer-1.0/    the GStreamer plugin
#   share/applications/        desktop entries: viewer, schedule editor,
#                              album, tray companion
#   share/systemd/user/        the device service's user unit and socket
#   autostart                  the tray companion at login: the user's
#                              ~/.config/autostart for a prefix in the home
#                              folder, else <prefix>/etc/xdg/autostart
# The default skin is compiled into every program; no skin file ships.

set(QUIL_INSTALLED_PROGRAMS tavrel trobel schedule album rondisc videosettings usbhv3310)
# What a person starts from a terminal.
set(QUIL_LINKED_PROGRAMS tavrel trobel schedule album rondisc videosettings)

# One target builds everything the installed form holds, and nothing else.
add_custom_target(programs DEPENDS ${QUIL_INSTALLED_PROGRAMS} gstquiltv Dalvip quil_channel_table_data)

install(TARGETS ${QUIL_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${QUIL_INSTALL_PROGRAMDIR})
install(TARGETS morvixdll Dalvip LIBRARY DESTINATION ${QUIL_INSTALL_PROGRAMDIR})
install(TARGETS gstquiltv LIBRARY DESTINATION ${QUIL_INSTALL_PLUGINDIR})
install(FILES ${CMAKE_BINARY_DIR}/bin/MORVIX2K.tbl ${CMAKE_BINARY_DIR}/bin/Help.html
        DESTINATION ${QUIL_INSTALL_PROGRAMDIR})
install(FILES ${PROJECT_SOURCE_DIR}/service/dist/70-quiltv-usb.rules DESTINATION ${CMAKE_INSTALL_DATADIR}/quiltv)

# Files that name the installed programs by their full path are written at
# install time, for the prefix given then (cmake --install --prefix).
install(CODE "
  set(QUIL_PROGRAMDIR \"${QUIL_INSTALL_PROGRAMDIR}\")
  set(QUIL_LINKED_PROGRAMS \"${QUIL_LINKED_PROGRAMS}\")
  set(QUIL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  set(QUIL_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QuilInstallDesktop.cmake)
