#include "web/page_files.hpp"

#include "designs/design_inputs.hpp"
#include "designs/failures.hpp"
#include "platform/installation.hpp"

#include <filesystem>

namespace tuneloft {

namespace fs = std::filesystem;

namespace {

struct page_entry {
    const char* path;
    const char* file;
    const char* content_type;
};

// The whole page; the build copies these files and installs them.
constexpr page_entry page_entries[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/app.js", "app.js", "text/javascript; charset=utf-8"},
    {"/api.js", "api.js", "text/javascript; charset=utf-8"},
    {"/plots.js", "plots.js", "text/javascript; charset=utf-8"},
    {"/style.css", "style.css", "text/css; charset=utf-8"},
    {"/icon.svg", "icon.svg", "image/svg+xml"},
    {"/uPlot.iife.min.js", "uPlot.iife.min.js", "text/javascript; charset=utf-8"},
    {"/uPlot.min.css", "uPlot.min.css", "text/css; charset=utf-8"},
};

// Where the page's files are: beside the program in an installation
// (bin/../share/tuneloft/web) or in the build tree, else where the program
// was built to be installed.
fs::path page_directory() {
    for (const char* relative :
         {TUNELOFT_WEB_DIR_FROM_BINDIR, TUNELOFT_BUILD_WEB_DIR_FROM_BINDIR}) {
        fs::path beside = beside_program(relative);
        if (!beside.empty() && is_file(beside / "index.html"))
            return beside;
    }
    return TUNELOFT_INSTALLED_WEB_DIR;
}

} // namespace

std::vector<page_file> load_page_files() {
    fs::path directory = page_directory();
    std::vector<page_file> files;
    for (const page_entry& e : page_entries) {
        fs::path file = directory / e.file;
        if (!is_file(file))
            throw command_failure("the page's file " + file.string() +
                                  " is missing; is tuneloft installed whole?");
        files.push_back({e.path, e.content_type, input_file_bytes(file.string(), "a file")});
    }
    return files;
}

const page_file* page_file_at(const std::vector<page_file>& files, std::string_view path) {
    for (const page_file& f : files)
        if (f.path == path)
            return &f;
    return nullptr;
}

} // namespace tuneloft
