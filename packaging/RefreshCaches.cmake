# After a real install or uninstall: the desktop's list of handlers (the tavlo: scheme) and the
# icon theme's cache are rebuilt from what is there now. An icon folder without a cache or a
# theme index is read directly by the desktop, so none is made there: a cache nobody keeps up to
# date would hide the icons installed after it.
function(tavlo_refresh_caches datadir)
  find_program(TAVLO_UPDATE_DESKTOP_DATABASE update-desktop-database)
  if(TAVLO_UPDATE_DESKTOP_DATABASE AND IS_DIRECTORY "${datadir}/applications")
    execute_process(COMMAND "${TAVLO_UPDATE_DESKTOP_DATABASE}" -q "${datadir}/applications" RESULT_VARIABLE failed)
    if(failed)
      message(WARNING "update-desktop-database ${datadir}/applications failed: the tavlo: links may not reach Tavlo until it runs")
    endif()
  elseif(NOT TAVLO_UPDATE_DESKTOP_DATABASE)
    message(STATUS "update-desktop-database is not installed: the tavlo: scheme is registered when the desktop next reads ${datadir}/applications")
  endif()

  set(theme "${datadir}/icons/hicolor")
  find_program(TAVLO_GTK_UPDATE_ICON_CACHE gtk-update-icon-cache)
  if(TAVLO_GTK_UPDATE_ICON_CACHE AND (EXISTS "${theme}/index.theme" OR EXISTS "${theme}/icon-theme.cache"))
    execute_process(COMMAND "${TAVLO_GTK_UPDATE_ICON_CACHE}" -q -t -f "${theme}" RESULT_VARIABLE failed)
    if(failed)
      message(WARNING "gtk-update-icon-cache ${theme} failed: the menu may show Tavlo without its icon until it runs")
    endif()
  endif()
endfunction()
