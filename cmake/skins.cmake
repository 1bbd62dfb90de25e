# The skin drawn for screens of more than one device pixel per window pixel: rendered from its
# vector source at each scale's own size when the program is built, as the 1:1 bitmap in the
# source tree was (tools/render-skin.sh), so every screen shows the drawing, not an enlargement.
# Scales are in 96ths, as the program counts them: 192 is 200 %.
find_program(PLINKBOX_RSVG_CONVERT rsvg-convert REQUIRED)  # librsvg2-bin
find_program(PLINKBOX_IMAGEMAGICK_CONVERT convert REQUIRED)  # imagemagick
set(PLINKBOX_SKIN_SVG ${PROJECT_SOURCE_DIR}/data/skin/skin.svg)

# Sets `out_var` to the bitmaps skins/skin-<scale>.bmp in the build tree, one per scale given.
function(plinkbox_skin_bitmaps out_var)
  set(bitmaps)
  foreach(scale IN LISTS ARGN)
    math(EXPR width "400 * ${scale} / 96")
    math(EXPR height "273 * ${scale} / 96")
    set(bitmap ${PROJECT_BINARY_DIR}/skins/skin-${scale}.bmp)
    add_custom_command(
      OUTPUT ${bitmap}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/skins
      COMMAND ${PROJECT_SOURCE_DIR}/tools/render-skin.sh ${PLINKBOX_SKIN_SVG} ${width} ${height}
              ${bitmap}
      DEPENDS ${PLINKBOX_SKIN_SVG} ${PROJECT_SOURCE_DIR}/tools/render-skin.sh
      COMMENT "Rendering the skin for scale ${scale}/96 (${width} x ${height})"
      VERBATIM)
    list(APPEND bitmaps ${bitmap})
  endforeach()
  set(${out_var} ${bitmaps} PARENT_SCOPE)
endfunction()

# Sets `out_var` to the same drawings as skins/skin-<scale>.png, each the BMP's pixels without a
# change (PNG is lossless) and with no chunk beyond the pixels (no gamma, no date), so a decoder
# that heeds gamma shows the same and every build makes the same bytes.
function(plinkbox_skin_pngs out_var)
  plinkbox_skin_bitmaps(bitmaps ${ARGN})
  set(pngs)
  foreach(bitmap IN LISTS bitmaps)
    string(REGEX REPLACE "\\.bmp$" ".png" png ${bitmap})
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${PLINKBOX_IMAGEMAGICK_CONVERT} ${bitmap} -strip -define png:exclude-chunk=all
              -define png:compression-level=9 PNG24:${png}
      DEPENDS ${bitmap}
      COMMENT "Compressing ${bitmap}"
      VERBATIM)
    list(APPEND pngs ${png})
  endforeach()
  set(${out_var} ${pngs} PARENT_SCOPE)
endfunction()
