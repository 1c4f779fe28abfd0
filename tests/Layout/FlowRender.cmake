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
  "^Usage: flow-render [^\n]*\n[^\n]*\n[^\n]*\n[^\n]*\nstatus 1\nflow-render: absent\\.json: [^\n]*\nstatus 2\nflow-render: malformed\\.json: malformed JSON at byte [0-9]+: [^\n]*\nstatus 2\nflow-render: unknown-type\\.json: unknown type 99\nstatus 2\nflow-render: a number of writing flags, not \"x\"[^\n]*\nstatus 1\nUsage: flow-render [^\n]*\n[^\n]*\n[^\n]*\n[^\n]*\nstatus 1\nflow-render: /proc/version/out: cannot be written[^\n]*\nstatus 2\n$")
