# Install step: the desktop entry with an Exec line that starts the installed program. Plain
# "tavlo" when the prefix's bin folder is on the path (a system folder, or on the PATH of whoever
# installs), else the program's own path, quoted as the desktop entry format wants. Afterwards,
# on a real install (no DESTDIR), the menu's and the icon theme's caches are refreshed.
set(bin "${CMAKE_INSTALL_PREFIX}/${TAVLO_BINDIR}")
cmake_path(NORMAL_PATH bin)
string(REGEX REPLACE "(.)/$" "\\1" bin "${bin}")

set(onPath FALSE)
string(REPLACE ":" ";" searched "$ENV{PATH}")
foreach(dir /usr/bin /bin /usr/local/bin ${searched})
  if(NOT IS_ABSOLUTE "${dir}")
    continue()
  endif()
  cmake_path(NORMAL_PATH dir)
  string(REGEX REPLACE "(.)/$" "\\1" dir "${dir}")
  if(dir STREQUAL bin)
    set(onPath TRUE)
    break()
  endif()
endforeach()

if(onPath)
  set(exec "tavlo")
else()
  set(exec "${bin}/tavlo")
  if(exec MATCHES "[\n\r]")
    message(FATAL_ERROR "A desktop entry can't start a program whose path holds a line break: ${exec}")
  endif()
  # The Exec key's own quoting: an argument with a reserved character goes in double quotes,
  # inside which ", `, $ and \ take a backslash.
  if(exec MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    string(REPLACE "`" "\\`" exec "${exec}")
    string(REPLACE "$" "\\$" exec "${exec}")
    set(exec "\"${exec}\"")
  endif()
  # A literal % is written %%; then the string escaping of the file itself doubles each backslash.
  string(REPLACE "%" "%%" exec "${exec}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()

file(READ "${TAVLO_ENTRY_SOURCE}" entry)
string(FIND "${entry}" "\nExec=tavlo %u\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${TAVLO_ENTRY_SOURCE} has no line \"Exec=tavlo %u\" to fill in")
endif()
string(REPLACE "\nExec=tavlo %u\n" "\nExec=${exec} %u\n" entry "${entry}")
file(WRITE "${TAVLO_ENTRY_WORK}/tavlo.desktop" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${TAVLO_DATADIR}/applications" TYPE FILE
     FILES "${TAVLO_ENTRY_WORK}/tavlo.desktop")

if("$ENV{DESTDIR}" STREQUAL "")
  include("${CMAKE_CURRENT_LIST_DIR}/RefreshCaches.cmake")
  tavlo_refresh_caches("${CMAKE_INSTALL_PREFIX}/${TAVLO_DATADIR}")
endif()
