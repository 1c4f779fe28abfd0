# Templates through flow-render: QR codes read back by zbarimg and sized as
# qrencode sizes them, image URLs that reach files and the network only when
# allowed, a text fill on pages with its one-line failures, and a filled table
# written out that paginates as it was filled.
add_test(NAME flow-render.template_qr_figure
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/template-qr-figure.py $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.template_qr_figure PROPERTIES SKIP_RETURN_CODE 77 LABELS unit TIMEOUT 600
  PASS_REGULAR_EXPRESSION "^44 of 44 symbols read back exactly\n40 of 40 sizes as qrencode's\n$")
add_test(NAME flow-render.template_image_url_figure
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/template-image-url-figure.py $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.template_image_url_figure PROPERTIES SKIP_RETURN_CODE 77 LABELS unit TIMEOUT 300
  PASS_REGULAR_EXPRESSION "^nothing read unless allowed; one request when the network is\n$")
add_test(NAME flow-render.template
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/template-smoke.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.template PROPERTIES SKIP_RETURN_CODE 77 PASS_REGULAR_EXPRESSION
  "^Dear Ada Lovelace,\nthe second line\nand the third\nwritten in Markdown\n\"Tag\": \"name\"\nflow-render: [^\n]*bad-data\\.json: Template error: Text replacement value must be a string in the input JSON\\. Tag: 'name'\\.\nstatus 2\nflow-render: [^\n]*malformed-data\\.json: malformed JSON at byte [0-9]+[^\n]*\nstatus 2\nUsage: flow-render [^\n]*\n(  [^\n]*\n)*status 1\n$")
add_test(NAME flow-render.template_table_roundtrip
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/template-table-roundtrip.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.template_table_roundtrip PROPERTIES SKIP_RETURN_CODE 77 PASS_REGULAR_EXPRESSION
  "^rows: same pages\n0\nnone: same pages\n0\n$")
