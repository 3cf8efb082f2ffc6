// Nodes and the instance tree.
//
//   Kv_Add_Empty_Node (object|instance, name, 0)
//   Kv_Add_Instance (instance, name, object, master, 0)
//   Kv_Attach (instance, child, instance|object, parent, 0)
//   Kv_Detach (instance, name, 0)
//   Kv_Remove (instance, name, 0)
//   Import_IO_Attach_Object_To_World (name, object, instance name out,
//                                     kind, parent)
#include "toolkit/calls/hierarchy.h"

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "toolkit/core/arg_cursor.h"
#include "toolkit/core/call_log.h"
#include "toolkit/core/output.h"
#include "toolkit/core/tokens.h"
#include "toolkit/io/names.h"

#include <unordered_set>

namespace kl {

std::vector<NodeRef>* children_of(Database& d, const NodeRef& node) {
  if (node.kind == "instance") {
    Instance* i = d.instances.find(node.name);
    return i ? &i->children : nullptr;
  }
  if (node.kind == "object") {
    Object* o = d.objects.find(node.name);
    return o ? &o->children : nullptr;
  }
  return nullptr;
}

bool node_exists(const Database& d, const NodeRef& node) {
  return (node.kind == "instance" && d.instances.contains(node.name)) ||
         (node.kind == "object" && d.objects.contains(node.name));
}

void detach_instance(Database& d, const std::string& child) {
  Instance* self = d.instances.find(child);
  if (!self || self->parent.kind.empty())
    return;
  std::vector<NodeRef>* siblings = children_of(d, self->parent);
  self->parent = NodeRef{};
  if (!siblings)
    return;
  size_t slot = self->parent_slot;
  if (slot >= siblings->size() || (*siblings)[slot].name != child) {
    // The slot is kept by attach_instance; searching is only a safety net.
    slot = 0;
    while (slot < siblings->size() && (*siblings)[slot].name != child)
      ++slot;
    if (slot == siblings->size())
      return;
  }
  if (slot + 1 != siblings->size()) {
    (*siblings)[slot] = std::move(siblings->back());
    if (Instance* moved = d.instances.find((*siblings)[slot].name))
      moved->parent_slot = slot;
  }
  siblings->pop_back();
}

void attach_instance(Database& d, const std::string& child, const NodeRef& parent) {
  detach_instance(d, child);
  std::vector<NodeRef>* siblings = children_of(d, parent);
  Instance* self = d.instances.find(child);
  if (!siblings || !self)
    return;
  siblings->push_back(NodeRef{"instance", child});
  self->parent = parent;
  self->parent_slot = siblings->size() - 1;
}

bool reaches(const Database& d, const Instance* child, const std::string& master,
             const NodeRef& target) {
  std::vector<const Instance*> stack;
  std::unordered_set<const Instance*> seen_instances;
  std::unordered_set<std::string> seen_objects;
  // True when the object is the target; else its children join the walk.
  auto enter_object = [&](const std::string& name) {
    if (name.empty())
      return false;
    if (target.kind == "object" && name == target.name)
      return true;
    if (!seen_objects.insert(name).second)
      return false;
    if (const Object* o = d.objects.find(name))
      for (const NodeRef& c : o->children)
        if (const Instance* i = d.instances.find(c.name))
          stack.push_back(i);
    return false;
  };
  if (child)
    stack.push_back(child);
  else if (enter_object(master))
    return true;
  // In turns with the walk down the child's subtree, a walk up the target's
  // ancestors (an object's are its instances): either one alone decides, so
  // the shorter one sets the cost, and a long chain attached link by link
  // in either order stays linear.
  std::vector<NodeRef> up{target};
  std::unordered_set<const Instance*> seen_up;
  std::unordered_set<std::string> seen_up_objects;
  for (;;) {
    if (up.empty())
      return false;
    const NodeRef at = std::move(up.back());
    up.pop_back();
    if (at.kind == "instance") {
      const Instance* i = d.instances.find(at.name);
      if (i && seen_up.insert(i).second) {
        if (i == child)
          return true;
        if (i->parent.kind == "instance" || i->parent.kind == "object")
          up.push_back(i->parent);
      }
    } else if (at.kind == "object" && seen_up_objects.insert(at.name).second) {
      if (!child && at.name == master)
        return true;
      auto users = d.instances_by_master.find(at.name);
      if (users != d.instances_by_master.end())
        for (const std::string& name : users->second)
          up.push_back(NodeRef{"instance", name});
    }
    if (stack.empty())
      return false;
    const Instance* i = stack.back();
    stack.pop_back();
    if (!seen_instances.insert(i).second)
      continue;
    if (target.kind == "instance" && i->name == target.name)
      return true;
    if (enter_object(i->master))
      return true;
    for (const NodeRef& c : i->children)
      if (const Instance* below = d.instances.find(c.name))
        stack.push_back(below);
  }
}

Instance& add_instance(Database& d, const std::string& name, const std::string& master) {
  Instance& i = d.instances.add(name);
  i.master = master;
  if (!master.empty())
    d.instances_by_master[master].insert(name);
  return i;
}

} // namespace kl

namespace {

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// Reads a name and checks that it is not empty.
bool read_name(kl::ArgCursor& c, const char** out, const char* what) {
  if (!c.string(out))
    return false;
  if (!**out) {
    c.fail_at(c.position() - 1, std::string(what) + " needs a name");
    return false;
  }
  return true;
}

// Reads the name of an existing instance.
bool read_instance(kl::ArgCursor& c, const char** out) {
  if (!read_name(c, out, "an instance"))
    return false;
  if (!kl::db().instances.contains(*out)) {
    c.fail_at(c.position() - 1, "no instance is named " + in_quotes(*out));
    return false;
  }
  return true;
}

// Reads "instance"|"object" and the name of an existing node of that kind.
bool read_node(kl::ArgCursor& c, kl::NodeRef* out) {
  Kv_Token kind{};
  const char* name = nullptr;
  if (!c.one_of(&kind, {"instance", "object"}) || !read_name(c, &name, "a node"))
    return false;
  out->kind = std::string(kl::word_of(kind));
  out->name = name;
  if (!kl::node_exists(kl::db(), *out)) {
    c.fail_at(c.position() - 1, "no " + out->kind + " is named " + in_quotes(name));
    return false;
  }
  return true;
}

} // namespace

extern "C" {

KV_API int32_t Kv_Add_Empty_Node_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Add_Empty_Node", list, count);
  Kv_Token kind{};
  const char* name = nullptr;
  if (c.one_of(&kind, {"object", "instance"}) && read_name(c, &name, "a node")) {
    const bool object = kl::is_word(kind, "object");
    const bool taken = object ? kl::db().objects.contains(name) : kl::db().instances.contains(name);
    if (taken)
      c.fail_at(1, std::string(object ? "an object" : "an instance") + " named " + in_quotes(name) +
                       " already exists");
  }
  c.end();
  if (c.ok()) {
    kl::Database& d = kl::db();
    if (kl::is_word(kind, "object"))
      d.objects.add(name).empty_node = true;
    else
      kl::add_instance(d, name, "");
  }
  return c.finish();
}

KV_API int32_t Kv_Add_Instance_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Add_Instance", list, count);
  const char* name = nullptr;
  const char* master = nullptr;
  if (c.word("instance") && read_name(c, &name, "an instance") && kl::db().instances.contains(name))
    c.fail_at(1, "an instance named " + in_quotes(name) + " already exists");
  if (c.word("object") && read_name(c, &master, "the master object") &&
      !kl::db().objects.contains(master))
    c.fail_at(3, "no object is named " + in_quotes(master));
  c.end();
  if (c.ok())
    kl::add_instance(kl::db(), name, master);
  return c.finish();
}

KV_API int32_t Kv_Attach_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Attach", list, count);
  const char* child = nullptr;
  kl::NodeRef parent;
  c.word("instance");
  if (read_instance(c, &child) && std::string(child) == "world")
    c.fail_at(1, "the root instance \"world\" cannot be attached below another node");
  if (read_node(c, &parent)) {
    const kl::Database& d = kl::db();
    if (kl::reaches(d, d.instances.find(child), "", parent))
      c.fail_at(3, in_quotes(parent.name) + " lies below " + in_quotes(child) +
                       ", so the attachment would make the tree loop");
  }
  c.end();
  if (c.ok()) {
    kl::Database& d = kl::db();
    const kl::Instance* self = d.instances.find(child);
    // Attaching to the present parent keeps the child's place.
    if (!(self->parent == parent))
      kl::attach_instance(d, child, parent);
  }
  return c.finish();
}

KV_API int32_t Kv_Detach_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Detach", list, count);
  const char* name = nullptr;
  c.word("instance");
  read_instance(c, &name);
  c.end();
  if (c.ok())
    kl::detach_instance(kl::db(), name);
  return c.finish();
}

// The instance leaves the tree; its children stay in the database without a
// parent, and its channels stay where they are.
KV_API int32_t Kv_Remove_Args(const Kv_Arg* list, int32_t count) {
  kl::ArgCursor c("Kv_Remove", list, count);
  const char* name = nullptr;
  c.word("instance");
  if (read_instance(c, &name) && std::string(name) == "world")
    c.fail_at(1, "the root instance \"world\" cannot be removed");
  c.end();
  if (c.ok()) {
    kl::Database& d = kl::db();
    kl::detach_instance(d, name);
    std::vector<kl::NodeRef> children = std::move(d.instances.find(name)->children);
    for (const kl::NodeRef& ch : children)
      if (kl::Instance* i = d.instances.find(ch.name))
        i->parent = kl::NodeRef{};
    const std::string master = d.instances.find(name)->master;
    if (!master.empty())
      d.instances_by_master[master].erase(name);
    d.instances.erase(name);
  }
  return c.finish();
}

KV_API void Import_IO_Attach_Object_To_World(const char* name, const char* object_name,
                                             char* instance_name_out, Kv_Token kind,
                                             const char* parent_name) {
  kl::LogLine("Import_IO_Attach_Object_To_World")
      .str(name)
      .str(object_name)
      .out()
      .tok(kind)
      .str(parent_name)
      .write();
  static const char* const kFunction = "Import_IO_Attach_Object_To_World";
  if (instance_name_out)
    instance_name_out[0] = '\0';
  kl::Database& d = kl::db();
  auto refuse = [](const std::string& why) {
    kl::report_toolkit_error(4, "ERR_BAD_ARGUMENT", kFunction, why + "; the call is ignored");
  };
  if (!object_name || !d.objects.contains(object_name))
    return refuse("no object is named " + in_quotes(object_name ? object_name : ""));
  const kl::NodeRef parent{std::string(kl::word_of(kind)), parent_name ? parent_name : ""};
  if (parent.kind != "instance" && parent.kind != "object")
    return refuse("the parent kind must be instance or object, not " + kl::log_token(kind));
  if (!kl::node_exists(d, parent))
    return refuse("no " + parent.kind + " is named " + in_quotes(parent.name));
  if (kl::reaches(d, nullptr, object_name, parent))
    return refuse(in_quotes(parent.name) + " lies below the object " + in_quotes(object_name) +
                  ", so the attachment would make the tree loop");
  // The instance is named after `name`, or after the object when `name` is
  // empty, made unique among instances (cut to 255 characters).
  const std::string base = name && *name ? name : object_name;
  const std::string instance = kl::make_unique_name("instance", base);
  kl::add_instance(d, instance, object_name);
  kl::attach_instance(d, instance, parent);
  kl::copy_name_out(instance, instance_name_out);
}

} // extern "C"
