// The instance tree: instances hang below an instance or an object, and the
// instances below an object appear below every instance of that object.
// Each instance knows its place in its parent's children list
// (Instance::parent_slot), so attaching and detaching take constant time;
// a detach moves the last sibling into the freed place.
#pragma once

#include "toolkit/db/database.h"

#include <string>

namespace kl {

// The children list of an instance or object, or null when it does not exist.
std::vector<NodeRef>* children_of(Database& d, const NodeRef& node);
bool node_exists(const Database& d, const NodeRef& node);

// Takes the instance out of its parent's children list; nothing when it has
// no parent.
void detach_instance(Database& d, const std::string& child);
// Hangs the instance below `parent`, after taking it from any earlier parent.
// The caller has checked that both exist and that no loop results.
void attach_instance(Database& d, const std::string& child, const NodeRef& parent);

// True when `target` would lie below itself once an instance whose children
// are those of `child` (null for a new instance without children) and whose
// master is `master` hangs below it.  Walks only what lies below the child.
bool reaches(const Database& d, const Instance* child, const std::string& master,
             const NodeRef& target);

// A new unattached instance of `master` ("" for an empty node).
Instance& add_instance(Database& d, const std::string& name, const std::string& master);

} // namespace kl
