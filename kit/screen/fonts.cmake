# The built-in fonts (cells 8x8, 10x11, 16x12) are made at build time from the
# X11 misc-fixed fonts (Debian package xfonts-base): pcf2bdf turns each PCF
# file into BDF, and fontgen fits the glyphs into the cells and writes a table
# compiled into tvk_kit_screen.
#   8x8   from 5x8,  one column in from the left
#   10x11 from 6x10, two columns in, one row down, strokes doubled (bold)
#   16x12 from 8x13 without its top row (no glyph uses it), doubled in width
set(TVK_X11_FONT_DIR "/usr/share/fonts/X11/misc" CACHE PATH "Directory of the X11 misc-fixed PCF fonts")
find_program(TVK_PCF2BDF pcf2bdf)
if(NOT TVK_PCF2BDF)
  message(FATAL_ERROR "pcf2bdf is needed to make the built-in fonts (scripts/setup.sh installs it)")
endif()

set(tvk_font_gen_dir ${CMAKE_CURRENT_BINARY_DIR}/fonts)
file(MAKE_DIRECTORY ${tvk_font_gen_dir})

add_executable(tvk_fontgen ${CMAKE_CURRENT_SOURCE_DIR}/screen/fontgen/fontgen.cpp
                           ${CMAKE_CURRENT_SOURCE_DIR}/screen/bdf.cpp)

set(tvk_font_args)
set(tvk_font_bdfs)
# name width height src_top dst_top dst_left xscale bold, in the order of the ids
foreach(face "5x8;8;8;0;0;1;1;0" "6x10;10;11;0;1;2;1;1" "8x13;16;12;1;0;0;2;0")
  list(GET face 0 name)
  list(SUBLIST face 1 7 fit)
  set(pcf ${TVK_X11_FONT_DIR}/${name}-ISO8859-1.pcf.gz)
  if(NOT EXISTS ${pcf})
    message(FATAL_ERROR "${pcf} is missing (package xfonts-base; scripts/setup.sh installs it)")
  endif()
  set(bdf ${tvk_font_gen_dir}/${name}-ISO8859-1.bdf)
  add_custom_command(OUTPUT ${bdf}
    COMMAND ${TVK_PCF2BDF} -o ${bdf} ${pcf}
    DEPENDS ${pcf}
    COMMENT "Converting ${name}-ISO8859-1 to BDF" VERBATIM)
  list(GET fit 0 w)
  list(GET fit 1 h)
  list(SUBLIST fit 2 5 place)
  list(APPEND tvk_font_args ${w} ${h} ${bdf} ${place})
  list(APPEND tvk_font_bdfs ${bdf})
endforeach()

set(tvk_font_table ${tvk_font_gen_dir}/fonts_builtin.cpp)
add_custom_command(OUTPUT ${tvk_font_table}
  COMMAND tvk_fontgen ${tvk_font_table} ${tvk_font_args}
  DEPENDS tvk_fontgen ${tvk_font_bdfs}
  COMMENT "Generating the built-in font table" VERBATIM)
target_sources(tvk_kit_screen PRIVATE ${tvk_font_table})
