#include "toolkit/db/database.h"

namespace kl {
namespace {

Database start_state() {
  Database d;
  Instance& world = d.instances.add("world");
  (void)world; // the root: no master, no parent
  d.lights.add("defaultambient");
  return d;
}

Database& live() {
  static Database d = start_state();
  return d;
}

} // namespace

Matrix identity_matrix() {
  Matrix m{};
  m[0] = m[5] = m[10] = m[15] = 1.0f;
  return m;
}

Database& db() { return live(); }

void db_reset() { live() = start_state(); }

} // namespace kl
