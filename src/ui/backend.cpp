/*
 * Fills the table with the quarl library's own functions on the first call and returns that same
 * shared table afterwards.
 */
#include "ui/backend.h"

#include "quarl/nodes.h"
#include "quarl/resources.h"

namespace ui {

BackendPtr ServerBackend() {
    static const BackendPtr backend = std::make_shared<const Backend>(Backend{
        quarl::GetNodes,
        quarl::GetResource,
        quarl::NewNode,
        quarl::RemoveNode,
        quarl::GetDetailedNodeInfo,
    });
    return backend;
}

}  // namespace ui
