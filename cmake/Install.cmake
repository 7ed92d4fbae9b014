# `cmake --install` (and `make install PREFIX=...`): the two programs, the assets under
# share/zorvane, the desktop entry, the icon in the hicolor theme, the AppStream metainfo,
# the man pages and the level service's systemd unit.
include(GNUInstallDirs)

set(ZV_APP_ID org.zorvane.Zorvane)
set(ZV_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/assets/desktop)
set(ZV_DATA_DIR ${CMAKE_INSTALL_DATADIR}/zorvane)

# The game finds its assets from where it was installed: bin/../share/zorvane.
file(RELATIVE_PATH zv_assets_from_bin
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${ZV_DATA_DIR})
target_compile_definitions(zorvane PRIVATE ZORVANE_INSTALLED_ASSETS="${zv_assets_from_bin}")

install(TARGETS zorvane zorvane-levels RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/catalogue ${PROJECT_SOURCE_DIR}/assets/audio
  ${PROJECT_SOURCE_DIR}/assets/legal DESTINATION ${ZV_DATA_DIR} PATTERN "README.md" EXCLUDE)
# The compiled songs only; their readable sources stay in the repository.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/songs DESTINATION ${ZV_DATA_DIR}
  FILES_MATCHING PATTERN "*.mid" PATTERN "src" EXCLUDE)

install(FILES ${ZV_DESKTOP_DIR}/${ZV_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZV_DESKTOP_DIR}/${ZV_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${ZV_DESKTOP_DIR}/${ZV_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# PNG sizes rendered from the one drawing at build time.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(zv_icon_pngs)
foreach(size 16 24 32 48 64 128 256 512)
  set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/${ZV_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${ZV_DESKTOP_DIR}/${ZV_APP_ID}.svg
    DEPENDS ${ZV_DESKTOP_DIR}/${ZV_APP_ID}.svg
    COMMENT "Rendering the ${size} px icon")
  list(APPEND zv_icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(icons ALL DEPENDS ${zv_icon_pngs})

install(FILES ${PROJECT_SOURCE_DIR}/docs/man/zorvane.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/zorvane-levels.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)

# The level service as a system service: its unit names the program where it was installed
# (the prefix given at install time, not at configure time).
set(zv_unit ${PROJECT_BINARY_DIR}/systemd/zorvane-levels.service)
install(CODE "
  set(ZV_LEVELS_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/zorvane-levels\")
  configure_file(\"${PROJECT_SOURCE_DIR}/server/systemd/zorvane-levels.service.in\" \"${zv_unit}\" @ONLY)
")
install(FILES ${zv_unit} DESTINATION lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/server/systemd/zorvane-levels.sysusers
  DESTINATION lib/sysusers.d RENAME zorvane-levels.conf)
