# Installation and the two Debian packages of one build (cpack -G DEB in the
# build folder): skiff-launcher for players, skiff-publish for studios.
include(GNUInstallDirs)

set(SKIFF_PACKAGE_MAINTAINER "skiff_launcher maintainers <skiff-launcher@quillmere.org>"
    CACHE STRING "Maintainer field of the Debian packages")
set(skiff_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(skiff_packaging_out ${PROJECT_BINARY_DIR}/packaging)

# Manual pages and the changelog go into packages compressed, without a time
# stamp in the gzip header, so that equal sources give equal packages.
function(skiff_gzip_for_package source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${skiff_packaging_out}
    COMMAND gzip -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}")
endfunction()

skiff_gzip_for_package(${PROJECT_SOURCE_DIR}/docs/skiff_launcher.1 ${skiff_packaging_out}/skiff_launcher.1.gz)
skiff_gzip_for_package(${PROJECT_SOURCE_DIR}/docs/skiff_publish.1 ${skiff_packaging_out}/skiff_publish.1.gz)
skiff_gzip_for_package(${skiff_packaging_dir}/changelog ${skiff_packaging_out}/changelog.gz)
# "all" must paint the icon and compress the pages before installing.
add_custom_target(skiff_package_files ALL
  DEPENDS ${skiff_packaging_out}/skiff_launcher.1.gz ${skiff_packaging_out}/skiff_publish.1.gz
          ${skiff_packaging_out}/changelog.gz)
add_dependencies(skiff_package_files skiff_splash_asset)

# Players: the launcher, its menu entry and icon.
if(TARGET skiff_launcher)
  install(TARGETS skiff_launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT launcher)
endif()
install(FILES ${skiff_packaging_dir}/skiff_launcher.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT launcher)
install(FILES ${SKIFF_ICON_PNG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps COMPONENT launcher)
install(FILES ${skiff_packaging_out}/skiff_launcher.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT launcher)

# Studios: the publisher.
install(TARGETS skiff_publish RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT publish)
install(FILES ${skiff_packaging_out}/skiff_publish.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT publish)

foreach(component launcher publish)
  install(FILES ${skiff_packaging_out}/changelog.gz ${skiff_packaging_dir}/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/skiff-${component} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skiff-launcher)
set(CPACK_PACKAGE_VERSION 1.096)
set(CPACK_PACKAGE_CONTACT "${SKIFF_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL launcher publish)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SKIFF_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_LAUNCHER_PACKAGE_NAME skiff-launcher)
# Not "games": that section is for packages with their game in /usr/games.
set(CPACK_DEBIAN_LAUNCHER_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_LAUNCHER_DESCRIPTION "launcher and updater of the Quillmere game client
The launcher is started instead of the Quillmere game client. It shows a
small window with a progress bar, fetches newer client builds from the
game's update server over HTTP into the player's configuration directory,
and then starts the newest build that has not failed to start before.
A beta test mode makes beta builds eligible too.")

set(CPACK_DEBIAN_PUBLISH_PACKAGE_NAME skiff-publish)
set(CPACK_DEBIAN_PUBLISH_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PUBLISH_DESCRIPTION "publisher of Quillmere game client builds for skiff-launcher
The publisher is the studio's side of skiff-launcher's updates. It copies
client builds into a server tree and writes the compressed manifest that
the launcher reads, refusing names the launcher could not install safely.
It also checks a published tree against its manifest before and after it
is copied to a server or mirror.")
include(CPack)
