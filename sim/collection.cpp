/*
 * Keeps JSON objects as raw text next to the few members needed to look them up. makeItem takes
 * the name, the id and, for nodes, a short list row out of the text, and Collection searches its
 * items in order by name or id. Methods that alter the items end in changed(), which drops the
 * text that list() caches. Nothing here locks, and list() writes the cache although it is const,
 * so callers must serialise even reads.
 */
#include "collection.h"

#include <algorithm>

#include "json.h"

namespace sim {
namespace {

std::string nodeRow(const json::Members& m) {
    std::string row = "{";
    for (std::string_view key : {"NodeName", "PoolName", "LaunchTime"}) {
        if (const auto* v = json::find(m, key)) {
            // More than the opening brace means a member was already written, so skipped keys
            // leave no stray comma.
            if (row.size() > 1) row += ',';
            row += json::quote(key) + ":" + *v;
        }
    }
    return row + "}";
}

}  // namespace

std::expected<Item, std::string> makeItem(const Kind& kind, std::string text, bool strict) {
    Item item;
    auto m = json::members(text);
    if (!m) {
        if (strict) return std::unexpected(m.error());
        // In brackets, a lone value such as 5 parses as one element, while 1,2 gives two and is
        // refused.
        auto any = json::elements("[" + text + "]");
        if (!any || any->size() != 1) return std::unexpected(m.error());
        item.json = std::move(text);
        return item;
    }
    if (const auto* raw = json::find(*m, kind.nameKey)) {
        auto name = json::asText(*raw);
        if (!name && strict) return std::unexpected(std::string(kind.nameKey) + " must be a string");
        if (name) item.name = std::move(*name);
    }
    if (strict && item.name.empty()) return std::unexpected("missing " + std::string(kind.nameKey));
    if (const auto* raw = json::find(*m, "Id")) {
        if (auto id = json::asText(*raw)) item.id = std::move(*id);
    }
    if (kind.nodes) item.row = nodeRow(*m);
    item.json = std::move(text);
    return item;
}

namespace {

using Items = std::vector<std::shared_ptr<const Item>>;

Items::const_iterator byName(const Items& items, std::string_view name) {
    return std::find_if(items.begin(), items.end(), [&](const auto& i) { return i->name == name; });
}

/// The object of the same name or, failing that, of the same non-empty id.
Items::const_iterator counterpart(const Items& items, const Item& incoming) {
    auto it = byName(items, incoming.name);
    // An empty id must not match, or objects without one would replace each other.
    if (it != items.end() || incoming.id.empty()) return it;
    return std::find_if(items.begin(), items.end(), [&](const auto& i) { return i->id == incoming.id; });
}

}  // namespace

const Item* Collection::find(std::string_view name) const {
    auto it = byName(items_, name);
    return it == items_.end() ? nullptr : it->get();
}

bool Collection::add(Item item) {
    if (find(item.name)) return false;
    items_.push_back(std::make_shared<const Item>(std::move(item)));
    changed();
    return true;
}

const Item* Collection::findFor(const Item& incoming) const {
    auto it = counterpart(items_, incoming);
    return it == items_.end() ? nullptr : it->get();
}

bool Collection::replace(Item item) {
    auto it = counterpart(items_, item);
    if (it == items_.end()) return false;
    // Puts a new object in the same position instead of editing the old one, which copies of this
    // collection may share. Pointers that find returned for the old object may dangle afterwards.
    items_[static_cast<std::size_t>(it - items_.begin())] = std::make_shared<const Item>(std::move(item));
    changed();
    return true;
}

bool Collection::remove(std::string_view name) {
    auto it = byName(items_, name);
    if (it == items_.end()) return false;
    items_.erase(it);
    changed();
    return true;
}

// Names are not checked for duplicates; find then returns the first.
void Collection::assign(std::vector<Item> items) {
    items_.clear();
    items_.reserve(items.size());
    for (auto& i : items) items_.push_back(std::make_shared<const Item>(std::move(i)));
    changed();
}

std::shared_ptr<const std::string> Collection::list() const {
    if (cache_) return cache_;
    // The fixed punctuation takes 7 characters, and each row gets one more for its comma.
    std::size_t total = kind_->listKey.size() + 8;
    for (const auto& i : items_) total += i->listRow().size() + 1;
    std::string body;
    body.reserve(total);
    body += "{\"";
    body += kind_->listKey;
    body += "\":[";
    for (std::size_t k = 0; k < items_.size(); ++k) {
        if (k) body += ',';
        body += items_[k]->listRow();
    }
    body += "]}";
    cache_ = std::make_shared<const std::string>(std::move(body));
    return cache_;
}

}  // namespace sim
