# flow-render through its front door: a document of several kinds read,
# written and read again gives the same bytes (flags 0 and 1), its structure
# dump, and one-line failures with their statuses.
set(_flow_data ${PROJECT_SOURCE_DIR}/tests/data/Layout/flow-render)
set(_flow_out ${CMAKE_CURRENT_BINARY_DIR}/flow-render-out)
foreach(_flags 0 1)
  add_test(NAME flow-render.roundtrip_flags${_flags}
           COMMAND sh -c "mkdir -p '${_flow_out}' && cd '${_flow_out}' && \
                          \"$0\" --flags ${_flags} -o a${_flags}.json '${_flow_data}/kinds.json' && \
                          \"$0\" --flags ${_flags} -o b${_flags}.json a${_flags}.json && \
                          cmp a${_flags}.json b${_flags}.json && grep -c '\"161\": 3' a${_flags}.json && echo same"
                   $<TARGET_FILE:flow-render>)
  set_tests_properties(flow-render.roundtrip_flags${_flags} PROPERTIES PASS_REGULAR_EXPRESSION "^1\nsame\n$")
endforeach()
add_test(NAME flow-render.dump_tree COMMAND flow-render --dump-tree ${_flow_data}/kinds.json)
set_tests_properties(flow-render.dump_tree PROPERTIES PASS_REGULAR_EXPRESSION "^{\n *\"Type\": \"Document\",\n *\"Children\": \\[")
add_test(NAME flow-render.elements
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/flow-render-elements-smoke.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.elements PROPERTIES SKIP_RETURN_CODE 77 PASS_REGULAR_EXPRESSION
  "^Pages: 2\nPage 1 size: 612 x 792 pts \\(letter\\)\nPage 2 size: 300 x 200 pts\n <moveto x=\"100\" y=\"592\"/>\nPages: 1\nPage size: 100 x 50 pts\nflow-render: [^\n]*elements-bad\\.json: element 2 \\(MoveTo\\): missing member dy\nstatus 2 absent\n$")
add_test(NAME flow-render.help COMMAND flow-render --help)
set_tests_properties(flow-render.help PROPERTIES PASS_REGULAR_EXPRESSION "^Usage: flow-render \\[--flags N\\] -o OUT FILE")
add_test(NAME flow-render.failures
         COMMAND sh -c "cd '${_flow_data}'; \"$0\"; echo \"status $?\"; \"$0\" -o /dev/null absent.json; echo \"status $?\"; \
                        \"$0\" -o /dev/null malformed.json; echo \"status $?\"; \
                        \"$0\" -o /dev/null unknown-type.json; echo \"status $?\"; \
                        \"$0\" --flags x -o /dev/null kinds.json; echo \"status $?\"; \
                        \"$0\" --dump-tree -o /dev/null kinds.json; echo \"status $?\"; \
                        \"$0\" -o /proc/version/out kinds.json; echo \"status $?\"" $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.failures PROPERTIES PASS_REGULAR_EXPRESSION
  "^Usage: flow-render [^\n]*\n(  [^\n]*\n)*status 1\nflow-render: absent\\.json: [^\n]*\nstatus 2\nflow-render: malformed\\.json: malformed JSON at byte [0-9]+: [^\n]*\nstatus 2\nflow-render: unknown-type\\.json: unknown type 99\nstatus 2\nflow-render: a number of writing flags, not \"x\"[^\n]*\nstatus 1\nUsage: flow-render [^\n]*\n(  [^\n]*\n)*status 1\nflow-render: /proc/version/out: cannot be written[^\n]*\nstatus 2\n$")
# Rich text: runs with the styles layout uses, line breaks as signals, the
# direction of Hebrew and Arabic paragraphs; bad markup is one line.
add_test(NAME flow-render.rich_text
         COMMAND sh -c "\"$0\" --rich-text --default-style 'font-size:10pt' --dump-tree '${_flow_data}/rich.xhtml'; \
                        \"$0\" --rich-text --dump-tree '${_flow_data}/rich-bad.xhtml'; echo \"status $?\"; \
                        \"$0\" --rich-text --dump-tree --glyphs '${_flow_data}/rich.xhtml'; echo \"status $?\"" $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.rich_text PROPERTIES PASS_REGULAR_EXPRESSION
  "^{\"VerticallyCentred\": false, \"Unwrapped\": true, \"Paragraphs\": \\[\n    {\"Align\": 3, \"RightToLeft\": false, \"Items\": \\[\n      {\"Text\": \"Plain \", \"Font\": \"Arial\", \"Bold\": true, \"Italic\": false, \"Size\": 10, \"Color\": \"#FF000000\"[^\n]*\n      {\"Text\": \"red\", \"Font\": \"Courier\", \"Bold\": true, \"Italic\": true, \"Size\": 14, \"Color\": \"#FFFF0000\", \"Underline\": 2, \"StrikeThrough\": true}\\]},\n    {\"Align\": 1, \"RightToLeft\": false, \"Items\": \\[\n      {\"Text\": \"after the break\", \"Font\": \"Arial\", \"Bold\": false, [^\n]*\n    {\"Align\": 1, \"RightToLeft\": true, \"Items\": \\[\n      {\"Text\": \"שלום [^\n]*\n    {\"Align\": 1, \"RightToLeft\": true, \"Items\": \\[\n[^\n]*\"Size\": 9, [^\n]*\n    {\"Align\": 1, \"RightToLeft\": false, \"Items\": \\[\\]}\\]}\nflow-render: [^\n]*rich-bad\\.xhtml: [^\n]*\nstatus 2\nUsage: flow-render [^\n]*\n(  [^\n]*\n)*status 1\n$")
add_test(NAME flow-render.rich_text_glyphs
         COMMAND sh -c "fc-match -f '%{family}' Arimo >/dev/null 2>&1 || exit 77; \"$0\" --rich-text --glyphs '${_flow_data}/rich.xhtml'" $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.rich_text_glyphs PROPERTIES SKIP_RETURN_CODE 77 PASS_REGULAR_EXPRESSION
  "\"Text\": \"red\"[^\n]*\"Glyphs\": \\[\\[[0-9]+, 114, 1, [0-9]+, 0, 0\\], \\[[0-9]+, 101, 1, [0-9]+, [0-9]+, 0\\], \\[[0-9]+, 100, 1, ")
# The rich text of the corpus and of generated fixtures against lxml and
# tinycss2, with Hebrew and Arabic paragraphs read right to left.
add_test(NAME flow-render.rc_figure
         COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/Layout/RichText/rc-figure.py $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.rc_figure PROPERTIES SKIP_RETURN_CODE 77 LABELS unit TIMEOUT 900)
# Fifty three-level lists numbered by the document's lists against CSS
# counters() as weasyprint renders them; a line that is no list of levels is
# one line of failure.
add_test(NAME flow-render.list_labels_figure
         COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/Layout/Style/list-labels-figure.py $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.list_labels_figure PROPERTIES SKIP_RETURN_CODE 77 LABELS unit TIMEOUT 300)
# Three hundred paragraphs (six widths, left and justified) paginated
# against weasyprint on equal pages: line ends, baselines, page counts.
add_test(NAME flow-render.paragraph_lines_figure
         COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/PDF/Layout/paragraph-lines-figure.py $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.paragraph_lines_figure PROPERTIES SKIP_RETURN_CODE 77 LABELS unit TIMEOUT 900)
add_test(NAME flow-render.lists_bad
         COMMAND sh -c "\"$0\" --lists --dump-tree '${_flow_data}/lists-bad.txt'; echo \"status $?\"" $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.lists_bad PROPERTIES PASS_REGULAR_EXPRESSION
  "^flow-render: [^\n]*lists-bad\\.txt: line 2: not a level: x\nstatus 2\n$")
# Pagination: plain text on pages, read back by pdftotext; the same bytes.
add_test(NAME flow-render.paginate
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/flow-render-paginate-smoke.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.paginate PROPERTIES SKIP_RETURN_CODE 77 PASS_REGULAR_EXPRESSION
  "^pages more than 5\nPage size: 300 x 200 pts\nwords in order\nPage size: 200 x 100 pts\nflow-render: the margins leave no room on the page[^\n]*\nstatus 1 absent\nflow-render: a page length in points, not \"0\"[^\n]*\nflow-render: [^\n]*malformed\\.json: malformed JSON\n$")
# Content the layout gives up on: one line naming the page, status 2, and
# the pages laid out before it kept in the PDF.
add_test(NAME flow-render.paginate_failure
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/flow-render-paginate-failure.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.paginate_failure PROPERTIES SKIP_RETURN_CODE 77 PASS_REGULAR_EXPRESSION
  "^status 2\n1\none line naming the page\npages up to the failed one written\nearlier pages kept\nfirst page kept\nstatus 0\nall laid out\n$")
# Sections on pages: columns, balancing before a continuous section, the
# page break types, right-to-left columns and headers by page parity, read
# back page by page by pdftotext.
add_test(NAME flow-render.sections_figure
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/flow-render-sections-figure.py $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.sections_figure PROPERTIES SKIP_RETURN_CODE 77 LABELS unit TIMEOUT 300)
# Footnotes on pages, in one column and in two: each on the page of its
# reference, below the body, in order; no word lost.
add_test(NAME flow-render.footnotes_figure
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/flow-render-footnotes-figure.py $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.footnotes_figure PROPERTIES SKIP_RETURN_CODE 77 LABELS unit TIMEOUT 300)
# Fields on pages: a header's "Page N of T" read back page by page, a
# reference without its target showing its own text, the field's dump.
add_test(NAME flow-render.fields
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/flow-render-fields-smoke.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.fields PROPERTIES SKIP_RETURN_CODE 77 PASS_REGULAR_EXPRESSION
  "^pages 5\nPage 1 of 5\nPage 2 of 5\nPage 3 of 5\nPage 4 of 5\nPage 5 of 5\n1\n \"Type\": \"Field\",\n \"Kind\": 5,\n \"Text\": \"section two\"\n$")
