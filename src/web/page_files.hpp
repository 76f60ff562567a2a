// The page's files, read once at start-up from the installed data
// (share/tuneloft/web/, or the build tree's copy) into a fixed table: a
// request's path is only ever looked up in it, never used as a file name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tuneloft {

struct page_file {
    std::string path; // as requested: "/", "/app.js"
    std::string content_type;
    std::string bytes;
};

// Every file of the page, from the directory that holds them all;
// command_failure naming what is missing.
std::vector<page_file> load_page_files();

// The file served at `path`, or nullptr.
const page_file* page_file_at(const std::vector<page_file>& files, std::string_view path);

} // namespace tuneloft
