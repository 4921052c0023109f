# cmake -DFONT=FILE.psf.gz -DOUT=FILE.cpp -P vga_font.cmake: the 256 glyphs of
# an 8x16 PSF font in code page 437 order as the table text_glyphs.cpp draws.
get_filename_component(out_dir ${OUT} DIRECTORY)
set(psf ${out_dir}/vga_font.psf)
execute_process(COMMAND gzip -dc ${FONT} OUTPUT_FILE ${psf} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${FONT}: cannot unpack the font")
endif()
file(READ ${psf} hex HEX)
string(SUBSTRING "${hex}" 0 8 header)
# PSF 1: magic 36 04, a mode byte, 16 bytes a glyph.
if(NOT header MATCHES "^3604..10$")
  message(FATAL_ERROR "${FONT}: not an 8x16 PSF font")
endif()
string(LENGTH "${hex}" length)
if(length LESS 8200)
  message(FATAL_ERROR "${FONT}: fewer than 256 glyphs")
endif()
string(SUBSTRING "${hex}" 8 8192 glyphs)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${glyphs}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" rows "${bytes}")
file(WRITE ${OUT} "// Made by platform/host/vga_font.cmake from ${FONT}.\n"
  "#include \"platform/host/text_glyphs.h\"\n\nnamespace host {\n\n"
  "const uint8_t VGA_FONT_8X16[256 * GLYPH_HEIGHT] = {\n${rows}};\n\n}  // namespace host\n")
