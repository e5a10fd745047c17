#include "tools/explain/explanation.h"

namespace corvane {
namespace explain {

std::string Explanation::Server() const {
  // The plug-in splits Xref at every blank and skips the first field.
  return xref.substr(0, xref.find(' '));
}

}  // namespace explain
}  // namespace corvane
