#include "collection.h"

#include <algorithm>

#include "json.h"

namespace sim {
namespace {

std::string nodeRow(const json::Members& m) {
    std::string row = "{";
    for (std::string_view key : {"NodeName", "PoolName", "LaunchTime"}) {
        if (const auto* v = json::find(m, key)) {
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

const Item* Collection::find(std::string_view name) const {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.name == name; });
    return it == items_.end() ? nullptr : &*it;
}

bool Collection::add(Item item) {
    if (find(item.name)) return false;
    items_.push_back(std::move(item));
    changed();
    return true;
}

bool Collection::replace(Item item) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.name == item.name; });
    if (it == items_.end() && !item.id.empty()) {
        it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.id == item.id; });
    }
    if (it == items_.end()) return false;
    *it = std::move(item);
    changed();
    return true;
}

bool Collection::remove(std::string_view name) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.name == name; });
    if (it == items_.end()) return false;
    items_.erase(it);
    changed();
    return true;
}

void Collection::assign(std::vector<Item> items) {
    items_ = std::move(items);
    changed();
}

std::shared_ptr<const std::string> Collection::list() const {
    if (cache_) return cache_;
    std::size_t total = kind_->listKey.size() + 8;
    for (const auto& i : items_) total += i.listRow().size() + 1;
    std::string body;
    body.reserve(total);
    body += "{\"";
    body += kind_->listKey;
    body += "\":[";
    for (std::size_t k = 0; k < items_.size(); ++k) {
        if (k) body += ',';
        body += items_[k].listRow();
    }
    body += "]}";
    cache_ = std::make_shared<const std::string>(std::move(body));
    return cache_;
}

}  // namespace sim
