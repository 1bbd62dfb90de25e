# Writes the page's service worker: TEMPLATE with the files every visit loads (FILES, in the
# folder SITE) and a name for their cache made from their contents, into OUTPUT.
set(contents "")
set(listed "")
foreach(file IN LISTS FILES)
  file(SHA256 ${SITE}/${file} digest)
  string(APPEND contents "${file} ${digest}\n")
  list(APPEND listed "'${file}'")
endforeach()
string(SHA256 PLINKBOX_SITE_HASH "${contents}")
string(SUBSTRING ${PLINKBOX_SITE_HASH} 0 16 PLINKBOX_SITE_HASH)
list(JOIN listed ", " PLINKBOX_SITE_FILES)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
