# The resources of each Windows executable: the program's icon MAINICON
# (made once from app/icon's pictures), an application manifest and a
# version resource.
#   quorvel_windows_resources(target DESCRIPTION text [WINDOW])
# WINDOW: the program shows windows of its own, so it is per-monitor DPI
# aware.
find_program(QUORVEL_MAGICK convert REQUIRED)
set(QUORVEL_MAIN_ICON ${CMAKE_BINARY_DIR}/app/MAINICON.ico)
set(QUORVEL_WINDOWS_TEMPLATES ${CMAKE_SOURCE_DIR}/app/windows)

function(quorvel_main_icon_target)
  set(folder ${CMAKE_SOURCE_DIR}/app/icon)
  set(pictures ${folder}/MAINICON-16.png ${folder}/MAINICON-24.png ${folder}/MAINICON-32.png
    ${folder}/MAINICON-48.png ${folder}/MAINICON-64.png)
  add_custom_command(OUTPUT ${QUORVEL_MAIN_ICON} COMMAND ${QUORVEL_MAGICK} ${pictures} ${QUORVEL_MAIN_ICON}
    DEPENDS ${pictures})
  add_custom_target(quorvel_main_icon DEPENDS ${QUORVEL_MAIN_ICON})
endfunction()

function(quorvel_windows_resources target)
  cmake_parse_arguments(R "WINDOW" "DESCRIPTION" "" ${ARGN})
  set(name ${target})
  set(version ${PROJECT_VERSION})
  string(REPLACE "." "," version_commas ${PROJECT_VERSION})
  set(description ${R_DESCRIPTION})
  set(icon ${QUORVEL_MAIN_ICON})
  set(window_settings "")
  if(R_WINDOW)
    set(window_settings [[
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>
      <dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor</dpiAwareness>
    </windowsSettings>
  </application>
]])
  endif()
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  set(resources ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${QUORVEL_WINDOWS_TEMPLATES}/Program.manifest.in ${manifest} @ONLY)
  configure_file(${QUORVEL_WINDOWS_TEMPLATES}/Program.rc.in ${resources} @ONLY)
  set_source_files_properties(${resources} PROPERTIES OBJECT_DEPENDS "${QUORVEL_MAIN_ICON};${manifest}")
  target_sources(${target} PRIVATE ${resources})
  add_dependencies(${target} quorvel_main_icon)
endfunction()
