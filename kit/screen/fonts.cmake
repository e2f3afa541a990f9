# The built-in fonts are made at build time from fonts of Debian packages,
# each drawn for its cell:
#   8x8   the VGA 8x8 console font (console-setup-linux: Lat15-VGA8), a bitmap
#         font designed for that cell
#   10x11 Hack Bold (fonts-hack), rendered through FreeType at 15 x 11 pixels
#         to the em, hinted to the pixel grid
#   16x12 Hack Bold at 27 x 11 pixels to the em
# The outline font is rendered wider than tall so that its glyphs fill the
# wide cells with strokes two pixels across; fontgen centres the glyphs' ink
# in the cell and writes a table compiled into tvk_kit_screen.
set(TVK_CONSOLE_FONT_DIR "/usr/share/consolefonts" CACHE PATH "Directory of the Linux console fonts")
set(TVK_OUTLINE_FONT_DIR "/usr/share/fonts/truetype/hack" CACHE PATH "Directory of the Hack outline fonts")
set(TVK_X11_FONTS_ROOT "/usr/share/fonts/X11" CACHE PATH "Directory of the X11 bitmap fonts")
find_program(TVK_PCF2BDF pcf2bdf)
if(NOT TVK_PCF2BDF)
  message(FATAL_ERROR "pcf2bdf is needed to convert the font loader's test font (scripts/setup.sh installs it)")
endif()
find_package(ZLIB REQUIRED)
find_package(Freetype REQUIRED)

set(tvk_font_gen_dir ${CMAKE_CURRENT_BINARY_DIR}/fonts)
file(MAKE_DIRECTORY ${tvk_font_gen_dir})

add_executable(tvk_fontgen ${CMAKE_CURRENT_SOURCE_DIR}/screen/fontgen/fontgen.cpp
                           ${CMAKE_CURRENT_SOURCE_DIR}/screen/fontgen/psf.cpp
                           ${CMAKE_CURRENT_SOURCE_DIR}/screen/fontgen/outline.cpp
                           ${CMAKE_CURRENT_SOURCE_DIR}/screen/bdf.cpp)
target_link_libraries(tvk_fontgen PRIVATE ZLIB::ZLIB Freetype::Freetype)
target_include_directories(tvk_fontgen PRIVATE $<TARGET_PROPERTY:tvk_kit_base,INTERFACE_INCLUDE_DIRECTORIES>)

function(tvk_require_font path package)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} is missing (package ${package}; scripts/setup.sh installs it)")
  endif()
endfunction()

# A PCF font of the X11 tree as BDF in the build tree; its path goes to out_var.
function(tvk_pcf_as_bdf subdir name package out_var)
  set(pcf ${TVK_X11_FONTS_ROOT}/${subdir}/${name}.pcf.gz)
  tvk_require_font(${pcf} ${package})
  set(bdf ${tvk_font_gen_dir}/${name}.bdf)
  add_custom_command(OUTPUT ${bdf}
    COMMAND ${TVK_PCF2BDF} -o ${bdf} ${pcf}
    DEPENDS ${pcf}
    COMMENT "Converting ${name} to BDF" VERBATIM)
  set(${out_var} ${bdf} PARENT_SCOPE)
endfunction()

set(tvk_small_font ${TVK_CONSOLE_FONT_DIR}/Lat15-VGA8.psf.gz)
tvk_require_font(${tvk_small_font} console-setup-linux)
set(tvk_outline_font ${TVK_OUTLINE_FONT_DIR}/Hack-Bold.ttf)
tvk_require_font(${tvk_outline_font} fonts-hack)

# A real BDF font (Terminus 6x12) for the tests of FontOpen.
tvk_pcf_as_bdf(misc ter-u12n_iso-8859-1 xfonts-terminus tvk_test_bdf_font)
add_custom_target(tvk_test_bdf_font ALL DEPENDS ${tvk_test_bdf_font})

# width height font size (columns repeated, or pixels to the em), in the order of the ids
set(tvk_font_args 8 8 ${tvk_small_font} 1
                  10 11 ${tvk_outline_font} 15x11
                  16 12 ${tvk_outline_font} 27x11)
set(tvk_font_table ${tvk_font_gen_dir}/fonts_builtin.cpp)
add_custom_command(OUTPUT ${tvk_font_table}
  COMMAND tvk_fontgen ${tvk_font_table} ${tvk_font_args}
  DEPENDS tvk_fontgen ${tvk_small_font} ${tvk_outline_font}
  COMMENT "Generating the built-in font table" VERBATIM)
target_sources(tvk_kit_screen PRIVATE ${tvk_font_table})
