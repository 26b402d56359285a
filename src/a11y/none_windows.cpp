// Windows: no exporter yet, so no tree is recorded there. UI Automation
// will read the same tree (exporter.hpp) from a file of its own.
#include "a11y/exporter.hpp"

namespace a11y {
std::unique_ptr<Exporter> newExporter() { return nullptr; }
}  // namespace a11y
