# Tables on pages through flow-render. A 300-row table against weasyprint on
# the same content: each row's text once and in its column, header rows on
# every page, kept rows whole, page counts, the page of each row and the
# column rules.
add_test(NAME flow-render.table_weasyprint_figure
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/table-weasyprint-figure.py $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.table_weasyprint_figure PROPERTIES SKIP_RETURN_CODE 77 LABELS unit TIMEOUT 300)
# The structure tree of a table over three pages: one Table, one TR a row,
# a TH or TD a cell with its text.
add_test(NAME flow-render.table_struct_figure
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/table-struct-figure.py $<TARGET_FILE:flow-render>)
set_tests_properties(flow-render.table_struct_figure PROPERTIES SKIP_RETURN_CODE 77 LABELS unit TIMEOUT 300)
