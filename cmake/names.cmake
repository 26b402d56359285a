# The names a build takes from its embedded manifest: the program's and
# package's name, the desktop entry's name and id. The Debian package and
# the Windows program (its file name and version resource) share them.
# Debian package names: lower-case letters, digits and "+-.", starting with a
# letter or digit.
function(trelkin_package_name out text)
  string(TOLOWER "${text}" text)
  string(REGEX REPLACE "[^a-z0-9+.-]+" "-" text "${text}")
  string(REGEX REPLACE "^[^a-z0-9]+" "" text "${text}")
  if(text STREQUAL "")
    set(text "trelkin-project")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ "${TRELKIN_MANIFEST}" manifest_json)
string(JSON manifest_title ERROR_VARIABLE json_error GET "${manifest_json}" title)
string(JSON manifest_repo ERROR_VARIABLE json_error GET "${manifest_json}" repo)
string(REGEX REPLACE "/+$" "" repo_path "${manifest_repo}")
string(REGEX REPLACE "^.*/" "" manifest_name "${repo_path}")

if(TRELKIN_ALL STREQUAL "true")
  set(TRELKIN_PACKAGE "trelkin-launcher")
  set(entry_name "trelkin launcher")
  set(entry_comment "Build and play native rebuilds of old games from your own copies")
else()
  trelkin_package_name(project_slug "${manifest_name}")
  set(TRELKIN_PACKAGE "${project_slug}-installer")
  set(entry_name "${manifest_title} installer")
  set(entry_comment "Build ${manifest_title} for your computer from your own copy of the game")
endif()
set(TRELKIN_PROGRAM "${TRELKIN_PACKAGE}")
# AppStream and desktop-entry ids are reverse domain names without dashes.
string(REPLACE "-" "_" id_owner_name "${repo_path}")
string(REPLACE "/" "." id_owner_name "${id_owner_name}")
string(TOLOWER "${id_owner_name}" id_owner_name)
set(TRELKIN_APP_ID "io.github.${id_owner_name}.installer")
if(TRELKIN_ALL STREQUAL "true")
  set(TRELKIN_APP_ID "io.github.trelkin.launcher")
endif()
