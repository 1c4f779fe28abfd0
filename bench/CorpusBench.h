#pragma once
// The development corpus as the benchmarks see it: the files of its
// MANIFEST.tsv with their passwords, and the reference tool run the same way
// over them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace kzr::bench {

inline std::filesystem::path CorpusDir() {
    const char* env = std::getenv("KZR_CORPUS_DIR");
    return std::filesystem::path(env && *env ? env : "../shared/corpus");
}

struct CorpusFile {
    std::filesystem::path path;
    std::string password;
};

// Empty when there is no corpus.
inline std::vector<CorpusFile> CorpusFiles() {
    const std::filesystem::path dir = CorpusDir();
    std::ifstream in(dir / "MANIFEST.tsv");
    std::vector<CorpusFile> files;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
            fields.push_back(line.substr(start, tab - start));
        }
        fields.push_back(line.substr(start));
        if (fields.size() > 5 && !fields[0].empty()) files.push_back({dir / fields[0], fields[5]});
    }
    return files;
}

inline bool HaveQpdf() { return std::system("qpdf --version >/dev/null 2>&1") == 0; }

// Runs a tool with the arguments, its output discarded (no shell: names are
// passed as they are); answers the exit status, -1 when it could not run.
inline int RunToolArgs(const char* tool, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::FILE* null_out = std::freopen("/dev/null", "w", stdout);
        std::FILE* null_err = std::freopen("/dev/null", "w", stderr);
        (void)null_out;
        (void)null_err;
        execvp(tool, argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs qpdf with the arguments (see RunToolArgs).
inline int RunQpdfArgs(const std::vector<std::string>& args) { return RunToolArgs("qpdf", args); }

// `qpdf <option> --password=<password> <file>`.
inline int RunQpdf(const char* option, const CorpusFile& file) {
    return RunQpdfArgs({option, "--password=" + file.password, file.path.string()});
}

}  // namespace kzr::bench
