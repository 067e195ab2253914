# Puts the engine's own web files into each folder of DESTS (a ';' list): the pages of SOURCE and,
# when PLAYER holds the Flash player that scripts/flash-player fetched, the player as ruffle/.
# Without the player an older copy is removed, so a build never serves a player it was not given.
# file(COPY) skips files that are up to date, so a build with nothing new copies nothing.
foreach(dest IN LISTS DESTS)
  file(COPY "${SOURCE}/" DESTINATION "${dest}/web")
  if(EXISTS "${PLAYER}/ruffle.js")
    file(COPY "${PLAYER}/" DESTINATION "${dest}/web/ruffle" PATTERN "*.map" EXCLUDE PATTERN ".*" EXCLUDE)
  else()
    file(REMOVE_RECURSE "${dest}/web/ruffle")
  endif()
endforeach()
