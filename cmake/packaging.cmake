# Installation in the freedesktop layout, and the Debian package built from it with CPack.
include(GNUInstallDirs)

set(FENMORA_APP_ID org.fenmora.Fenmora)
set(desktop_assets ${PROJECT_SOURCE_DIR}/assets/desktop)

if(TARGET fenmora)
  install(TARGETS fenmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The manual page goes in compressed, as Debian keeps manual pages.
  set(man_page ${PROJECT_SOURCE_DIR}/docs/fenmora.1)
  set(man_page_gz ${CMAKE_CURRENT_BINARY_DIR}/fenmora.1.gz)
  add_custom_command(OUTPUT ${man_page_gz} COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${man_page} ${man_page_gz}
                     DEPENDS ${man_page} VERBATIM)
  add_custom_target(fenmora_man_page ALL DEPENDS ${man_page_gz})
  install(FILES ${man_page_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# Debian's policy: every package carries its copyright file and, compressed, its changelog.
set(changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
                   COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${PROJECT_SOURCE_DIR}/docs/changelog ${changelog_gz}
                   DEPENDS ${PROJECT_SOURCE_DIR}/docs/changelog VERBATIM)
add_custom_target(fenmora_changelog ALL DEPENDS ${changelog_gz})
install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/fenmora)
install(FILES ${desktop_assets}/${FENMORA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop_assets}/${FENMORA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 32 64 128 256)
  install(FILES ${desktop_assets}/icon-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${FENMORA_APP_ID}.png)
endforeach()
install(FILES ${desktop_assets}/${FENMORA_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fenmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Fenmora developers <${FENMORA_MAIL_ADDRESS}>")
# The Homepage field is the project's HOMEPAGE_URL.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fit a JPEG or HEIF photo to the screen of a mobile phone")
# Debian shows the description as it stands: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Fenmora loads one JPEG or HEIF photo, scales a copy with its aspect ratio kept
to fit the screen of one of 39 phone models, previews it and saves it as a
quality-90 JPEG file. From a terminal it adapts many photos at once, without a
display.")
# The package holds the program without its debugging symbols, whatever the build type.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries the program links (Qt, libjpeg-turbo, Little CMS) come from dpkg-shlibdeps. What it opens at
# run time is named here, each once: Qt's platform plugins, and libheif (at least the version built against),
# which the program opens on the first HEIF photo and which brings the HEVC and AV1 decoders.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libheif1 (>= ${LIBHEIF_VERSION})")
include(CPack)
