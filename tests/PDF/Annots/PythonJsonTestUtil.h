#pragma once
// Reads JSON texts back with Python's json module (strict UTF-8), so tests
// of what the toolkit writes are checked by an independent reader.
#include <string>
#include <vector>

#include "Support/Command.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::testing {

inline bool HavePythonJson() { return support::RunCommand({support::Python(), "-c", "import json"}).status == 0; }

// Each text as Python reads it and prints it again without spaces, one
// line per text; fewer lines than texts when Python fails on one. The
// arguments go as they stand after the first one of json.load (e.g.
// ", object_pairs_hook=...") and of json.dumps (e.g. ", sort_keys=True").
inline std::vector<std::string> ReadJsonInPython(const std::vector<std::string>& texts, const std::string& load_args,
                                                 const std::string& dump_args) {
    support::ScratchDir dir("kzr-python-json");
    std::vector<std::string> argv{support::Python(), "-c",
                                  "import json, sys\n"
                                  "sys.stdout.reconfigure(encoding='utf-8')\n"
                                  "for name in sys.argv[1:]:\n"
                                  "    with open(name, encoding='utf-8') as f:\n"
                                  "        value = json.load(f" +
                                      load_args +
                                      ")\n"
                                      "    print(json.dumps(value" +
                                      dump_args + ", separators=(',', ':'), ensure_ascii=False))\n"};
    for (std::size_t i = 0; i < texts.size(); ++i) argv.push_back(dir.Write(std::to_string(i) + ".json", texts[i]));
    const support::CommandResult r = support::RunCommand(argv);
    if (r.status != 0) return {};
    return support::OutputLines(r.output);
}

}  // namespace kzr::PDF::testing
