# Links the stand-in program under every sibling name in DIR and places an
# empty plug-in file beside them.
foreach(name ${NAMES})
  file(REMOVE ${DIR}/${name})
  file(CREATE_LINK ${TARGET} ${DIR}/${name} SYMBOLIC)
endforeach()
file(TOUCH ${DIR}/libweldplug.so)
