# The application bundle: <prefix>/share/vellora3 holds Resources/ and the files
# generated at configure time. In the build tree it is build/share/vellora3 with
# links to the source Resources folders, so executables in build/bin find it
# the same way an installed one does (../share/vellora3 from the executable).
set(VELLORA_BUNDLE_DIR ${CMAKE_BINARY_DIR}/share/vellora3)
file(MAKE_DIRECTORY ${VELLORA_BUNDLE_DIR})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)

# The engine's plug-in list, pointing at the folder the package installed.
pkg_get_variable(OGRE_PLUGINDIR OGRE plugindir)
if(NOT OGRE_PLUGINDIR)
  set(OGRE_PLUGINDIR /usr/lib/x86_64-linux-gnu/OGRE)
endif()
set(VELLORA_OGRE_PLUGIN_DIR ${OGRE_PLUGINDIR})
file(WRITE ${VELLORA_BUNDLE_DIR}/plugins.cfg
  "PluginFolder=${OGRE_PLUGINDIR}\nPlugin=RenderSystem_GL\nPlugin=Plugin_OctreeSceneManager\nPlugin=Codec_STBI\n")

add_custom_target(vellora_bundle ALL
  COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/Resources -DDST=${VELLORA_BUNDLE_DIR}
          -P ${CMAKE_SOURCE_DIR}/cmake/LinkResources.cmake
  COMMENT "Linking resources into the build-tree bundle")

install(DIRECTORY ${CMAKE_SOURCE_DIR}/Resources/ DESTINATION share/vellora3)
install(FILES ${VELLORA_BUNDLE_DIR}/plugins.cfg DESTINATION share/vellora3)

configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildConfig.h.in ${CMAKE_BINARY_DIR}/generated/BuildConfig.h @ONLY)
