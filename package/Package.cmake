# The installed layout and the Debian package made from it by CPack
# (tools/package.sh): the program in bin/, what it reads under
# share/tenwick/ (found as ../share/tenwick from the program's folder), the
# menu entry, its icon, the manual page and user timers for the nightly jobs.

install(TARGETS tenwick RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/report/ DESTINATION share/tenwick/report PATTERN .gitkeep EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/resources/regioncode.dat DESTINATION share/tenwick)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/tenwick.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/tenwick.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/tenwick.png DESTINATION share/icons/hicolor/32x32/apps)
# Started by the user's own systemd, for the data folder the program
# chooses for that user; shipped disabled.
install(FILES
  ${CMAKE_CURRENT_LIST_DIR}/tenwick-batch-settle.service ${CMAKE_CURRENT_LIST_DIR}/tenwick-batch-settle.timer
  ${CMAKE_CURRENT_LIST_DIR}/tenwick-backup.service ${CMAKE_CURRENT_LIST_DIR}/tenwick-backup.timer
  DESTINATION lib/systemd/user)

# The manual page and the change log are installed compressed, without a
# time stamp in the gzip header so that equal sources give equal packages.
set(PACKAGE_BUILD_DIR ${CMAKE_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${PACKAGE_BUILD_DIR})
foreach(doc tenwick.1 changelog)
  execute_process(COMMAND gzip -9 -n -c ${CMAKE_CURRENT_LIST_DIR}/${doc}
    OUTPUT_FILE ${PACKAGE_BUILD_DIR}/${doc}.gz COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${doc})
endforeach()
install(FILES ${PACKAGE_BUILD_DIR}/tenwick.1.gz DESTINATION share/man/man1)
install(FILES ${PACKAGE_BUILD_DIR}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION share/doc/tenwick)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tenwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tenwick developers")
set(CPACK_PACKAGE_CONTACT "Tenwick developers <developers@tenwick.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rental management for landlords and letting offices")
set(CPACK_PACKAGE_DESCRIPTION
  "Tenwick keeps the rooms and shops of a landlord or a small letting company:
buildings and rooms with rents, fees, deposits and meter prices, tenants,
check-in, monthly settlement from meter readings with late fees, payments and
receipts, check-out with the refund of the deposit, a daily ledger, reports,
reminders, charts, SMS notices, spreadsheets and backups. It works on a file
of its own or on one PostgreSQL database shared by several desks. Its windows
speak Chinese.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The libraries it links are found by dpkg-shlibdeps; what it loads at run
# time is named here: Qt's window-system and database plugins, Qt's Chinese
# texts, Chinese fonts, the desktop's opener and the certificate maker of the
# phone page.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, libqt6sql6-sqlite, qt6-translations-l10n, fonts-noto-cjk | fonts-arphic-uming, xdg-utils, openssl")
# A shared database needs the PostgreSQL driver, and its backups the
# server's client tools.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, postgresql-client")
include(CPack)
