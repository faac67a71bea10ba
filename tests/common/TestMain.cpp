// The main of every test executable: runs the tests, or, when started as
// "<exe> --child NAME args...", the child body registered under NAME.
#include <cstring>
#include <map>

#include "common/TestSupport.h"

namespace TestSupport {
namespace {
std::map<std::string, ChildMain>& Children() {
  static std::map<std::string, ChildMain>* children = new std::map<std::string, ChildMain>;
  return *children;
}
}  // namespace

bool RegisterChild(const char* name, ChildMain body) {
  Children()[name] = body;
  return true;
}
}  // namespace TestSupport

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
    auto& children = TestSupport::Children();
    auto found = children.find(argv[2]);
    if (found == children.end()) return 127;
    std::vector<std::string> args(argv + 3, argv + argc);
    return found->second(args);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
