#include "quarl/yaml_depth.h"

#include <vector>

namespace quarl::yaml {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool flowIndicator(char c) { return c == ',' || c == '[' || c == ']' || c == '{' || c == '}'; }

/// Walks the document line by line with as much of the YAML lexer as tells
/// structure from text: the open block levels (by their indentation), the
/// open flow collections, and any quoted, plain or block scalar that runs on
/// into the next line. A quote or "#" means something only where a token
/// begins, and a plain scalar swallows brackets in block context.
class DepthScan {
public:
    DepthScan(std::string_view text, std::size_t limit) : text_(text), limit_(limit) {}

    std::optional<std::size_t> run() {
        for (std::size_t begin = 0; begin < text_.size();) {
            std::size_t end = text_.find('\n', begin);
            if (end == std::string_view::npos) end = text_.size();
            if (auto at = line(begin, end)) return at;
            begin = end + 1;
        }
        return std::nullopt;
    }

private:
    std::size_t skipBlanks(std::size_t at, std::size_t end) const {
        while (at < end && blank(text_[at])) ++at;
        return at;
    }

    bool documentMarker(std::size_t begin, std::size_t end) const {
        const std::string_view rest = text_.substr(begin, end - begin);
        return (rest.starts_with("---") || rest.starts_with("...")) && (rest.size() == 3 || blank(rest[3]));
    }

    std::optional<std::size_t> line(std::size_t begin, std::size_t end) {
        std::size_t indent = 0;
        while (begin + indent < end && text_[begin + indent] == ' ') ++indent;
        const std::size_t first = skipBlanks(begin, end);
        if (blockScalarAbove_) {
            if (first == end || indent > *blockScalarAbove_) return std::nullopt;
            blockScalarAbove_.reset();
        }
        // Inside a quoted scalar or a flow collection indentation means nothing.
        if (quote_ != 0 || flow_ > 0) return tokens(begin, end);
        if (plain_) {
            if (first == end) return std::nullopt;
            if (text_[first] != '#' && static_cast<long>(indent) > plainAbove_ && !documentMarker(begin, end))
                return tokens(first, end);  // the plain scalar goes on
            plain_ = false;
        }
        return blockLine(begin, end);
    }

    std::optional<std::size_t> blockLine(std::size_t begin, std::size_t end) {
        std::size_t at = begin;
        if (documentMarker(begin, end)) {
            levels_.clear();
            at += 3;
        } else if (text_.substr(begin, end - begin).starts_with('%')) {
            return std::nullopt;  // a directive
        }
        at = skipBlanks(at, end);
        if (at == end || text_[at] == '#') return std::nullopt;

        const std::size_t column = at - begin;
        while (!levels_.empty() && levels_.back() > column) levels_.pop_back();
        if (levels_.empty() || levels_.back() < column) levels_.push_back(column);
        block_ = levels_.size();
        if (block_ > limit_) return at;
        parentColumn_ = levels_.size() >= 2 ? static_cast<long>(levels_[levels_.size() - 2]) : -1;
        keyColumn_.reset();
        // Entries opened on the same line: "- - x", "? - x".
        while (at < end && (text_[at] == '-' || text_[at] == '?') && (at + 1 == end || blank(text_[at + 1]))) {
            if (++block_ > limit_) return at;
            parentColumn_ = static_cast<long>(at - begin);
            at = skipBlanks(at + 1, end);
        }
        contentColumn_ = at - begin;
        return tokens(at, end);
    }

    std::optional<std::size_t> tokens(std::size_t at, std::size_t end) {
        bool tokenStart = !plain_;
        bool afterBlank = true;
        bool afterJsonValue = false;  // after a quoted scalar or a closing bracket, "a":b has a value indicator
        bool property = false;        // inside an anchor, alias or tag, which a flow indicator ends
        for (; at < end; ++at) {
            const char c = text_[at];
            if (quote_ != 0) {
                if (quote_ == '"' && c == '\\') {
                    ++at;
                } else if (c == '\'' && quote_ == '\'' && at + 1 < end && text_[at + 1] == '\'') {
                    ++at;
                } else if (c == quote_) {
                    quote_ = 0;
                    tokenStart = afterJsonValue = true;
                    afterBlank = false;
                }
                continue;
            }
            if (blank(c)) {
                afterBlank = true;
                property = false;
                if (!plain_) tokenStart = true;
                continue;
            }
            if (c == '#' && (afterBlank || tokenStart)) {
                plain_ = false;
                return std::nullopt;
            }
            afterBlank = false;
            const bool inFlow = flow_ > 0;
            const bool valueIndicator =
                c == ':' && (at + 1 == end || blank(text_[at + 1]) || (inFlow && flowIndicator(text_[at + 1])));
            if (plain_) {
                if (!valueIndicator && (!inFlow || !flowIndicator(c))) continue;
                plain_ = false;
                tokenStart = true;
            }
            if (property && flowIndicator(c)) {
                property = false;
                tokenStart = true;
            }
            if (valueIndicator || (inFlow && c == ':' && afterJsonValue)) {
                if (!inFlow) keyColumn_ = contentColumn_;
                tokenStart = true;
                afterJsonValue = false;
                continue;
            }
            if ((c == '[' || c == '{') && (inFlow || tokenStart)) {
                if (block_ + ++flow_ > limit_) return at;
                tokenStart = true;
                afterJsonValue = false;
                continue;
            }
            if ((c == ']' || c == '}') && (inFlow || tokenStart)) {
                if (flow_ > 0) --flow_;
                tokenStart = afterJsonValue = true;
                continue;
            }
            if (inFlow && (c == ',' || c == '?')) {
                tokenStart = true;
                afterJsonValue = false;
                continue;
            }
            afterJsonValue = false;
            if (!tokenStart) continue;
            if ((c == '-' || c == '?') && (at + 1 == end || blank(text_[at + 1]))) continue;
            tokenStart = false;
            if (c == '\'' || c == '"') {
                quote_ = c;
            } else if (c == '&' || c == '*' || c == '!') {
                property = true;
            } else if (!inFlow && (c == '|' || c == '>') && blockScalarHeader(at + 1, end)) {
                blockScalarAbove_ = keyColumn_.value_or(contentColumn_);
                return std::nullopt;
            } else {
                plain_ = true;
                plainAbove_ = keyColumn_ ? static_cast<long>(*keyColumn_) : parentColumn_;
            }
        }
        return std::nullopt;
    }

    /// Whether the rest of the line after "|" or ">" is a block scalar's
    /// header: chomping and indentation indicators, then at most a comment.
    bool blockScalarHeader(std::size_t at, std::size_t end) const {
        while (at < end && (text_[at] == '-' || text_[at] == '+' || (text_[at] >= '1' && text_[at] <= '9'))) ++at;
        const std::size_t after = skipBlanks(at, end);
        return after == end || (after > at && text_[after] == '#');
    }

    std::string_view text_;
    std::size_t limit_;
    std::vector<std::size_t> levels_;  ///< indentation of the open block levels
    std::size_t block_ = 0;            ///< block depth of the last line that held structure
    std::size_t flow_ = 0;             ///< open flow collections
    char quote_ = 0;                   ///< the quote of a scalar still open, if any
    bool plain_ = false;               ///< inside a plain scalar
    long plainAbove_ = -1;             ///< a block plain scalar goes on in lines indented past this column
    long parentColumn_ = -1;           ///< column of the collection that holds the line's node
    std::size_t contentColumn_ = 0;    ///< column of the line's node, after any "- " and "? "
    std::optional<std::size_t> keyColumn_;         ///< column of the mapping whose key the line holds
    std::optional<std::size_t> blockScalarAbove_;  ///< inside a block scalar indented past this column
};

}  // namespace

std::optional<std::size_t> tooDeepAt(std::string_view text, std::size_t limit) {
    return DepthScan(text, limit).run();
}

}  // namespace quarl::yaml
