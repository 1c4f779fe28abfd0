# The built-in font packs: a rebuild from the same fonts gives the same
# bytes, and every entry reads back as its font file (an independent reader
# of the container in the generator). Skipped when the build made no packs.
get_property(_font_pack_check GLOBAL PROPERTY KZR_FONT_PACK_CHECK)
if(_font_pack_check)
  add_test(NAME layout.font_packs COMMAND ${Python3_EXECUTABLE} ${_font_pack_check})
else()
  add_test(NAME layout.font_packs COMMAND ${Python3_EXECUTABLE} -c
           "import os, sys; print('SKIPPED: fonts-liberation2 or fonts-dejavu-core is missing'); sys.exit(1 if os.environ.get('CI') == 'true' else 77)")
  set_tests_properties(layout.font_packs PROPERTIES SKIP_RETURN_CODE 77)
endif()
set_tests_properties(layout.font_packs PROPERTIES LABELS unit)
