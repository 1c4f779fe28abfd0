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
# The dump of each input kind, a template error as one line with status 2,
# and the option's misuse.
set(_markup_data ${PROJECT_SOURCE_DIR}/tests/data/Layout/markup)
add_test(NAME flow-render.markup_dump
         COMMAND sh -c "\"$0\" --html '${_markup_data}/letter.html' --dump-tree; \
                        \"$0\" --markdown '${_markup_data}/note.md' --dump-tree; \
                        \"$0\" --markdown '${_markup_data}/quote.md' --dump-tree; echo \"status $?\"; \
                        \"$0\" --html '${_markup_data}/letter.html'; echo \"status $?\"; \
                        \"$0\" --html '${_markup_data}/letter.html' --markdown '${_markup_data}/note.md' --dump-tree; echo \"status $?\"" $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.markup_dump PROPERTIES PASS_REGULAR_EXPRESSION
  "^{\"Heading\": 0, [^\n]*\"Runs\": \\[{\"Text\": \"\", \"HRef\"[^\n]*\n{\"Heading\": 0, \"List\": -1, [^\n]*{\"Text\": \"Dear \", \"Bold\": false[^\n]*{\"Text\": \"Customer\", \"Bold\": true[^\n]*\n{\"Heading\": 0, \"List\": 0, \"ListId\": 1, [^\n]*\"one\"[^\n]*\n{\"Heading\": 0, [^\n]*\"Text\": \"\"[^\n]*\n{\"Heading\": 1, [^\n]*\"Title\"[^\n]*\n{\"Heading\": 0, [^\n]*\"em\", \"Bold\": false, \"Italic\": true[^\n]*\"link\"[^\n]*\"Color\": \"#FF0000FF\"[^\n]*\"HRef\": \"http://x\"[^\n]*\nflow-render: [^\n]*quote\\.md: Template error: Unsupported markdown feature: block_quote\\.\nstatus 2\nUsage: flow-render [^\n]*\n(  [^\n]*\n)*status 1\nUsage: flow-render [^\n]*\n(  [^\n]*\n)*status 1\n$")
# "rem" in a dump is relative to the document's default text size (11 pt).
add_test(NAME flow-render.markup_dump_rem
         COMMAND $<TARGET_FILE:flow-render> --html ${_markup_data}/rem.html --dump-tree)
set_tests_properties(flow-render.markup_dump_rem PROPERTIES PASS_REGULAR_EXPRESSION
  "\"Text\": \"a \"[^}]*\"Size\": 11,[^\n]*\"Text\": \"big\"[^}]*\"Size\": 22,[^\n]*\"Text\": \"small\"[^}]*\"Size\": 5\\.5,")
