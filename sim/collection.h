#pragma once
// One kind of stored object (environments, profiles, images, nodes), each
// object kept as its raw JSON text, with the list answer rendered once per
// change.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct Kind {
    std::string_view plural;   ///< "envs"
    std::string_view nameKey;  ///< "EnvName"
    std::string_view listKey;  ///< "Environments"
    bool nodes = false;        ///< list rows carry only name, pool and launch time
};

inline constexpr Kind envKind{"envs", "EnvName", "Environments"};
inline constexpr Kind profileKind{"profiles", "ProfileName", "Profiles"};
inline constexpr Kind imageKind{"images", "ImageName", "Images"};
inline constexpr Kind nodeKind{"nodes", "NodeName", "Vms", true};

struct Item {
    std::string name;
    std::string id;    ///< the object's "Id", if it has one
    std::string json;  ///< the object as stored
    std::string row;   ///< its row in the list answer when that differs from `json`

    const std::string& listRow() const { return row.empty() ? json : row; }
};

/// Reads an object's name and id. With `strict`, the text must be an object
/// whose name is a non-empty string; otherwise any JSON value is taken (and
/// has an empty name unless it says otherwise), so tests can serve odd data.
std::expected<Item, std::string> makeItem(const Kind& kind, std::string json, bool strict);

class Collection {
public:
    explicit Collection(const Kind& kind) : kind_(&kind) {}

    const Kind& kind() const { return *kind_; }
    const Item* find(std::string_view name) const;
    /// The object that `incoming` would replace: the one of the same name or,
    /// failing that, of the same non-empty id (a rename).
    const Item* findFor(const Item& incoming) const;
    /// False when an object of that name exists.
    bool add(Item item);
    /// Replaces the object that findFor names. False when there is none.
    bool replace(Item item);
    bool remove(std::string_view name);
    void assign(std::vector<Item> items);
    std::size_t size() const { return items_.size(); }

    /// {"<listKey>":[rows...]}, rendered once per change.
    std::shared_ptr<const std::string> list() const;

private:
    void changed() { cache_.reset(); }

    const Kind* kind_;
    /// Shared and immutable, so copying a collection (to keep the start-up
    /// data for a reset) copies pointers, not objects.
    std::vector<std::shared_ptr<const Item>> items_;
    mutable std::shared_ptr<const std::string> cache_;
};

}  // namespace sim
