/*
 * Turns JSON text into a document within limits of size and depth, and words each refusal as one
 * line. parse_bounded_json checks the size, then lets sax_parse drive bounded_builder, which puts
 * each value into the innermost open container. open_ points at the open containers inside root_,
 * keys_ runs beside it with their names for messages, and key_ keeps the name whose value comes
 * next. An event that returns false ends the parse without a call of parse_error, so the reason it
 * left in error_ stands.
 */
#include "design_file/bounded_json.hpp"

#include "platform/console/cp437.hpp"

#include <algorithm>
#include <vector>

namespace tuneloft {

namespace {

using json = nlohmann::ordered_json;

// Builds the document from nlohmann-json's parse events, one container at a
// time, and stops the parse (by returning false) at the first level beyond
// the bounds or the first key an object already has. The parse itself keeps
// no stack of its own calls, so no depth of input can overflow it.
class bounded_builder {
  public:
    bounded_builder(std::string_view text, int deepest) : text_(text), deepest_(deepest) {}

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(json::number_integer_t value) { return put(value); }
    bool number_unsigned(json::number_unsigned_t value) { return put(value); }
    bool number_float(json::number_float_t value, const json::string_t&) { return put(value); }
    bool string(json::string_t& value) { return put(std::move(value)); }
    bool binary(json::binary_t& value) { return put(json::binary(std::move(value))); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // The name waits in key_ until the next put or open uses it. A nested object may overwrite it
    // after that, as its own place in the parent is already made.
    bool key(json::string_t& name) {
        json& object = *open_.back();
        if (object.contains(name)) {
            error_ = "the key " + quoted(name) + " is given twice in " + where();
            return false;
        }
        key_ = std::move(name);
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) {
        // The parser counts the byte it stopped at; the message names it.
        std::size_t offset = position > 0 ? position - 1 : 0;
        // finished_ is true once the outermost value is complete, so an error after that is about
        // text behind the document: {} x gets this message, {x gets the other.
        if (finished_)
            error_ = "there is more after the JSON document, at " + line_and_column(text_, offset);
        else
            error_ = "not JSON at " + line_and_column(text_, offset) + what_went_wrong(e.what());
        return false;
    }

    json take() { return std::move(root_); }
    const std::string& error() const { return error_; }

  private:
    bool put(json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            finished_ = true;
            return true;
        }
        json& container = *open_.back();
        if (container.is_array())
            container.push_back(std::move(value));
        else
            container[key_] = std::move(value);
        return true;
    }

    bool open(json container) {
        // open_ has not grown yet, so with deepest_ 1 the text {} passes at size 0, and {"a":[]}
        // is refused at the bracket with size 1.
        if (static_cast<int>(open_.size()) >= deepest_) {
            error_ = "the JSON nests deeper than the " + std::to_string(deepest_) +
                     " levels it may have";
            return false;
        }
        if (open_.empty()) {
            root_ = std::move(container);
            // Pointers into the tree stay good because a parent gets no new element while a child
            // of it is open, so its storage does not move under them.
            open_.push_back(&root_);
            // An empty name for the root keeps keys_ as long as open_; where starts after it.
            keys_.emplace_back();
            return true;
        }
        json& parent = *open_.back();
        json* child = nullptr;
        if (parent.is_array()) {
            parent.push_back(std::move(container));
            child = &parent.back();
        } else {
            child = &(parent[key_] = std::move(container));
        }
        // The element is already in the array, so its index is one less than the size: the third
        // is named [2].
        keys_.push_back(parent.is_array() ? "[" + std::to_string(parent.size() - 1) + "]" : key_);
        open_.push_back(child);
        return true;
    }

    bool close() {
        open_.pop_back();
        keys_.pop_back();
        finished_ = open_.empty();
        return true;
    }

    // "the document", or the path of the open object: driver, edits.radiator.
    std::string where() const {
        // Joins names with dots and indexes without one: drivers, [2], notes gives
        // drivers[2].notes.
        std::string path;
        for (std::size_t i = 1; i < keys_.size(); ++i) {
            bool index = !keys_[i].empty() && keys_[i].front() == '[';
            path += (path.empty() || index ? "" : ".") + keys_[i];
        }
        return path.empty() ? "the document" : shown_utf8_text(path);
    }

    static std::string quoted(const std::string& text) {
        return "\"" + shown_utf8_text(text) + "\"";
    }

    // What the parser says went wrong, without its prefix and without the
    // text it last read (which may be long, or a control character).
    static std::string what_went_wrong(std::string_view message) {
        std::size_t dash = message.find(" - ");
        if (dash == std::string_view::npos)
            return "";
        std::string_view detail = message.substr(dash + 3);
        // Without a last-read part, the cut at npos keeps the whole detail, its expected part
        // included; only when the cut removed that part is it put back.
        std::size_t last_read = detail.find("; last read");
        std::string why(detail.substr(0, last_read));
        std::size_t expected = detail.find("; expected ");
        if (last_read != std::string_view::npos && expected != std::string_view::npos)
            why += std::string(detail.substr(expected));
        return why.empty() ? "" : " (" + shown_utf8_text(why) + ")";
    }

    std::string_view text_;
    int deepest_;
    json root_;
    std::vector<json*> open_;
    std::vector<std::string> keys_;
    std::string key_;
    std::string error_;
    bool finished_ = false;
};

} // namespace

std::string byte_count_text(std::size_t bytes) {
    // Only exact multiples are shortened, so a bound is not rounded: 1572864 stays in bytes.
    constexpr std::size_t mebibyte = 1024 * 1024;
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + " bytes";
}

std::string line_and_column(std::string_view text, std::size_t offset) {
    // An offset past the end is taken as the place just after the last byte.
    offset = std::min(offset, text.size());
    std::string_view before = text.substr(0, offset);
    std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    std::size_t start = before.rfind('\n');
    std::string_view last = before.substr(start == std::string_view::npos ? 0 : start + 1);
    std::size_t column =
        1 + static_cast<std::size_t>(std::count_if(last.begin(), last.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::optional<json> parse_bounded_json(std::string_view text, const json_bounds& bounds,
                                       std::string& error) {
    if (text.size() > bounds.most_bytes) {
        error =
            "larger than " + byte_count_text(bounds.most_bytes) + ", the most this reader takes";
        return std::nullopt;
    }
    bounded_builder builder(text, bounds.deepest);
    if (!json::sax_parse(text.begin(), text.end(), &builder)) {
        error = builder.error();
        return std::nullopt;
    }
    return builder.take();
}

} // namespace tuneloft
