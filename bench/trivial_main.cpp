// lw_trivial: the least a C++ program costs to start and print a line, the
// floor of `lwimport --version`.
#include <iostream>

int main() {
  std::cout << "lw_trivial 1\n";
  return 0;
}
