# Template markup through flow-render's --html and --markdown dumps, judged by
# independent readers: Python's entity table and UTF-8 encoder, html5lib's
# tree, cmark-gfm's own XML; and the entity table against its generator.
kzr_generated_table(html_entities ${PROJECT_SOURCE_DIR}/src/Layout/Markup/gen/HtmlEntitiesGen.py
                    ${PROJECT_SOURCE_DIR}/src/Layout/Markup/HtmlEntities.cpp /usr/lib/python3.11/html/entities.py)
add_test(NAME flow-render.markup_references_figure
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/markup-references-figure.py $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.markup_references_figure PROPERTIES LABELS unit TIMEOUT 600
  PASS_REGULAR_EXPRESSION "references: 0 differences")
add_test(NAME flow-render.markup_html5lib_figure
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/markup-html5lib-figure.py $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.markup_html5lib_figure PROPERTIES SKIP_RETURN_CODE 77 LABELS unit TIMEOUT 600)
add_test(NAME flow-render.markup_cmark_figure
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/markup-cmark-figure.py $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.markup_cmark_figure PROPERTIES SKIP_RETURN_CODE 77 LABELS unit TIMEOUT 1200)
