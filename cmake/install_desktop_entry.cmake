# Run by `cmake --install`: writes the desktop entry with the installed
# program's full path in its Exec key and installs it. Expects VX_DESKTOP_IN,
# VX_DESKTOP_OUT (a folder for the written file), VX_BINDIR and VX_DATADIR.
set(_bin "${CMAKE_INSTALL_PREFIX}/${VX_BINDIR}/vondrix-uploader")
if(IS_ABSOLUTE "${VX_BINDIR}")
  set(_bin "${VX_BINDIR}/vondrix-uploader")
endif()
set(VX_EXEC "${_bin}")
if(NOT _bin MATCHES "^[A-Za-z0-9/._+-]+$")
  # A quoted Exec argument: " ` $ and \ take a backslash and % is doubled;
  # the file then stores every backslash doubled once more.
  string(REPLACE "\\" "\\\\" VX_EXEC "${VX_EXEC}")
  string(REPLACE "\"" "\\\"" VX_EXEC "${VX_EXEC}")
  string(REPLACE "`" "\\`" VX_EXEC "${VX_EXEC}")
  string(REPLACE "$" "\\$" VX_EXEC "${VX_EXEC}")
  string(REPLACE "%" "%%" VX_EXEC "${VX_EXEC}")
  string(REPLACE "\\" "\\\\" VX_EXEC "${VX_EXEC}")
  set(VX_EXEC "\"${VX_EXEC}\"")
endif()
# One file per destination, so installs into several prefixes at once (the
# tests do that) never share it.
string(MD5 _dest "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(_entry "${VX_DESKTOP_OUT}/${_dest}/vondrix-uploader.desktop")
configure_file("${VX_DESKTOP_IN}" "${_entry}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${VX_DATADIR}/applications" TYPE FILE
     FILES "${_entry}")
