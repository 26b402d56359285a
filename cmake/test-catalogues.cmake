# The translation tests' catalogues: every tests/data/i18n/<language>.po
# compiled into <folder>/<language>/LC_MESSAGES/trelkin.mo by the target
# <name>. Used by the Linux tests and the Windows test program.
function(trelkin_test_catalogues name folder)
  find_program(MSGFMT msgfmt REQUIRED)
  file(GLOB pos CONFIGURE_DEPENDS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tests/data/i18n/*.po")
  set(mos "")
  foreach(po IN LISTS pos)
    get_filename_component(language "${po}" NAME_WE)
    set(mo "${folder}/${language}/LC_MESSAGES/trelkin.mo")
    add_custom_command(OUTPUT "${mo}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}/${language}/LC_MESSAGES"
      COMMAND "${MSGFMT}" --check -o "${mo}" "${po}"
      DEPENDS "${po}")
    list(APPEND mos "${mo}")
  endforeach()
  add_custom_target(${name} DEPENDS ${mos})
endfunction()
